#include "fonts/verified_file.hpp"

#include <string_view>

#include "base/atomic_file.hpp"
#include "base/digest.hpp"

namespace brelto::fonts {
namespace {

bool safe_component(std::string_view name) {
  return name.find('/') == std::string_view::npos && name.find("..") == std::string_view::npos;
}

}  // namespace

std::optional<std::filesystem::path> safe_manifest_file_path(const std::filesystem::path& folder,
                                                             const FontFile& entry) {
  if (!safe_component(entry.family_id) || !safe_component(entry.file)) return std::nullopt;
  return folder / entry.family_id / entry.file;
}

std::optional<std::string> read_verified_file(const std::filesystem::path& folder, const FontFile& entry) {
  auto path = safe_manifest_file_path(folder, entry);
  if (!path) return std::nullopt;
  // One byte past the manifest's size tells a longer file without reading it all.
  ReadOptions options;
  options.regular_only = true;
  options.at_most = entry.bytes + 1;
  auto bytes = read_file(*path, options);
  if (!bytes) return std::nullopt;
  // The size check comes first: a wrong size needs no digest.
  if (bytes->size() != entry.bytes) return std::nullopt;
  if (sha256_hex(*bytes) != entry.sha256) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace brelto::fonts
