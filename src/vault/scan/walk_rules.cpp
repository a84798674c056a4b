/*
 * Applies the walk rules: VaultBounds canonicalises the vault folder once, then keeps a link only
 * when its realpath lands at or under that root. listable_name refuses entry names that are not
 * valid UTF-8 and logs each one with its stray bytes escaped. A ScanWarnings takes the
 * thread-local slot only when none is open and frees it only if it holds it, so the outermost
 * scope collects the warned paths.
 */
#include "vault/scan/walk_rules.hpp"

#include <stdlib.h>

#include <cstdio>
#include <memory>

#include "base/text.hpp"
#include "log/log.hpp"
#include "text/utf8.hpp"
#include "vault/scan/scan_log.hpp"

namespace brelto::vault {
namespace {

thread_local ScanWarnings* open_scan = nullptr;

std::optional<std::string> canonical_text(const std::filesystem::path& path) {
  std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

bool inside(std::string_view path, std::string_view root) {
  if (!path.starts_with(root)) return false;
  // A prefix test alone would let root "/v" accept "/vx", so the byte after the prefix must be
  // '/'.
  return path.size() == root.size() || root.ends_with('/') || path[root.size()] == '/';
}

// The path with every byte that is not part of a UTF-8 sequence written as
// \xNN, so the log names the file unambiguously.
std::string escaped(std::string_view bytes) {
  std::string out;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    const std::size_t length = text::utf8_sequence_length(bytes, at);
    if (length != 0) {
      out.append(bytes.substr(at, length));
      at += length;
      continue;
    }
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", lead);
    out += hex;
    ++at;
  }
  return out;
}

}  // namespace

VaultBounds::VaultBounds(const std::filesystem::path& vault) : root_(canonical_text(vault)) {}

std::optional<std::string> VaultBounds::resolve_link(const std::filesystem::path& link) const {
  if (!root_) return std::nullopt;
  auto target = canonical_text(link);
  if (!target || !inside(*target, *root_)) return std::nullopt;
  return target;
}

ScanWarnings::ScanWarnings() {
  if (open_scan == nullptr) open_scan = this;
}

ScanWarnings::~ScanWarnings() {
  if (open_scan == this) open_scan = nullptr;
}

bool listable_name(const std::filesystem::path& folder, std::string_view name) {
  if (is_valid_utf8(name)) return true;
  std::string path = (folder / std::string(name)).native();
  // insert reports false for a path already warned in this scope, so a repeat is refused without a
  // second message.
  if (open_scan != nullptr && !open_scan->warned_.insert(path).second) return false;
  log::warn(scan_log_target, "Skipping entry whose name is not valid UTF-8: {}", escaped(path));
  return false;
}

}  // namespace brelto::vault
