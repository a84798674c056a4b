// Unpacking a ZIP archive from outside: the input is the archive file,
// unpacked into a fresh folder with small caps. Whatever the bytes, nothing
// is written outside that folder, no link is created, no more than the cap
// is written, and every failure is one of the unpacking's own messages.
// The input read as one entry name goes through the name rule too.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "archive/safe_extract.hpp"
#include "support/fuzz_support.hpp"

namespace archive = brelto::archive;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMessages[] = {
    "Could not open the archive '", "Could not read the archive: ", "The archive holds ",
    "Could not create '",           "Could not read entry ",        "The archive contains an unsafe path: ",
    "The archive expands to more than the ", "Could not write '", "Could not unpack '",
};

const fs::path& work_folder() {
  static const fs::path folder = [] {
    fs::path made = fs::temp_directory_path() / ("brelto-archive-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(made);
    return made;
  }();
  return folder;
}

void check_entry_path(std::string_view name) {
  const auto relative = archive::safe_archive_entry_path(name);
  if (!relative) return;
  BRELTO_FUZZ_CHECK(relative->is_relative());
  BRELTO_FUZZ_CHECK(!relative->empty());
  for (const auto& part : *relative) {
    const std::string& piece = part.native();
    BRELTO_FUZZ_CHECK(!piece.empty() && piece != "." && piece != "..");
    BRELTO_FUZZ_CHECK(piece.find(':') == std::string::npos && piece.find('\\') == std::string::npos);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  brelto::fuzz::quiet_logging();
  const std::string_view bytes = brelto::fuzz::as_text(data, size);
  check_entry_path(bytes);
  check_entry_path(archive::decode_entry_name(bytes));

  const fs::path input = work_folder() / "input.zip";
  const fs::path out = work_folder() / "out";
  std::ofstream(input, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(size));

  archive::ExtractLimits limits;
  limits.max_entries = 64;
  limits.max_expanded_bytes = 1 << 20;
  const auto result = archive::extract_archive_safely(input, out, limits);
  if (!result) {
    bool known = false;
    for (auto prefix : kMessages) known = known || result.error().rfind(prefix, 0) == 0;
    BRELTO_FUZZ_CHECK(known);
  }

  // Everything written is below `out`, is a plain file or folder, and adds
  // up to no more than the cap.
  std::uintmax_t written = 0;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(out, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    const auto status = it->symlink_status();
    BRELTO_FUZZ_CHECK(fs::is_regular_file(status) || fs::is_directory(status));
    if (fs::is_regular_file(status)) written += it->file_size();
  }
  BRELTO_FUZZ_CHECK(written <= limits.max_expanded_bytes);
  for (const auto& entry : fs::directory_iterator(work_folder())) {
    const auto name = entry.path().filename();
    BRELTO_FUZZ_CHECK(name == "input.zip" || name == "out");
  }
  fs::remove_all(out, error);
  return 0;
}
