#pragma once
// One text file of a vault for the page's text viewer. The command has
// already confined the path to the active vault.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace brelto::vault {

inline constexpr std::uint64_t vault_text_file_limit = 2097152;  // 2 MiB, inclusive

inline constexpr std::string_view vault_file_not_text = "brelto:vault-file:notText";
inline constexpr std::string_view vault_file_too_large = "brelto:vault-file:tooLarge";
inline constexpr std::string_view vault_file_not_utf8 = "brelto:vault-file:notUtf8";

// The file's text exactly as stored (a byte-order mark stays). Refused from
// its name alone when its kind is not "text", after one metadata read when
// it is larger than the limit; a file that is not a regular file, cannot be
// read or is not UTF-8 gives "brelto:vault-file:notUtf8". A missing file
// gives "Failed to read {path}: {cause}".
Result<std::string> read_vault_text_file(const std::filesystem::path& path);

}  // namespace brelto::vault
