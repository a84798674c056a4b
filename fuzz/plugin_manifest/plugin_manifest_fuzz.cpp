// The bytes of a plugin from outside: the input as a plugin's manifest.json
// (read as a file, its values, the installed-plugin record), as a ZIP source
// and as a plugin-scheme request path. Whatever the bytes: the record is
// always built with a known problem code and the text as read; the values
// taken are never blank; the archive inspection gives a known code or the
// manifest text within its cap; a served file is only ever the one plugin
// file laid out for the run.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "plugins/installed_plugins.hpp"
#include "plugins/plugin_assets.hpp"
#include "plugins/plugin_manifest.hpp"
#include "plugins/plugin_sources.hpp"
#include "support/fuzz_support.hpp"
#include "text/unicode.hpp"

namespace plugins = brelto::plugins;
namespace fs = std::filesystem;

namespace {

const fs::path& work_folder() {
  static const fs::path folder = [] {
    fs::path made = fs::temp_directory_path() / ("brelto-plugin-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(made / "plugins" / "ab");
    std::ofstream(made / "plugins" / "ab" / "main.js", std::ios::binary) << "served";
    return made;
  }();
  return folder;
}

void write_bytes(const fs::path& file, std::string_view bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool known_code(std::string_view code) {
  using namespace plugins::plugin_codes;
  for (std::string_view known : {kInvalidSource, kUnsupportedArchive, kMissingManifest, kTooLarge, kInvalidManifest,
                                 kUnreadable, kUnsafeId, kNotInstalled, kIo}) {
    if (code == known) return true;
  }
  return false;
}

void check_text(const std::optional<std::string>& value) {
  if (value) BRELTO_FUZZ_CHECK(!brelto::text::trim_white_space(*value).empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  brelto::fuzz::quiet_logging();
  const std::string_view bytes = brelto::fuzz::as_text(data, size);
  const fs::path folder = work_folder() / "plugins" / "ab";

  write_bytes(folder / "manifest.json", bytes);
  const auto info = plugins::parse_plugin_manifest(folder);
  BRELTO_FUZZ_CHECK(info.id == "ab");
  if (info.manifest_text) BRELTO_FUZZ_CHECK(*info.manifest_text == bytes);
  if (info.problem) {
    BRELTO_FUZZ_CHECK(*info.problem == "invalid-manifest" || *info.problem == "id-mismatch");
  }
  for (const auto* value : {&info.name, &info.version, &info.description, &info.author, &info.min_app_version}) {
    check_text(*value);
  }
  if (auto values = plugins::read_manifest_values(bytes)) check_text(values->id);

  const fs::path archive = work_folder() / "source.zip";
  write_bytes(archive, bytes);
  auto inspected = plugins::read_plugin_source(archive);
  if (inspected) {
    BRELTO_FUZZ_CHECK(inspected->kind == "zip");
    BRELTO_FUZZ_CHECK(inspected->manifest_text.size() <= plugins::kMaxManifestBytes);
  } else {
    BRELTO_FUZZ_CHECK(known_code(inspected.error().code));
  }

  auto served = plugins::serve_plugin_asset(work_folder() / "plugins", bytes);
  if (served) {
    BRELTO_FUZZ_CHECK(served->bytes == "served");
  } else {
    BRELTO_FUZZ_CHECK(known_code(served.error().code));
  }
  return 0;
}
