#pragma once
// Font files named by the fonts manifest, found on disk and checked against
// the size and digest the manifest gives.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace brelto::fonts {

// One font file of the fonts manifest.
struct FontFile {
  std::string family_id;  // its family, and the first folder level of the stored file
  std::string file;       // the stored file name under that folder
  std::string pkg;        // filled into the mirror URL templates
  std::string version;
  std::string path;
  std::uint64_t bytes = 0;  // the exact file size
  std::string sha256;       // 64 lower-case hexadecimal digits
};

// folder / family_id / file; none when either name holds "/" or "..".
std::optional<std::filesystem::path> safe_manifest_file_path(const std::filesystem::path& folder,
                                                             const FontFile& entry);

// The stored file's bytes when it exists, has exactly `bytes` bytes and the
// manifest's digest; none otherwise (read errors are dropped).
std::optional<std::string> read_verified_file(const std::filesystem::path& folder, const FontFile& entry);

}  // namespace brelto::fonts
