#pragma once
// The kind of a vault file, decided from its name alone: "markdown", "pdf",
// "image", "text" or "binary". The file itself is never opened.

#include <filesystem>
#include <string_view>

namespace brelto::vault {

namespace file_kind {
inline constexpr std::string_view markdown = "markdown";
inline constexpr std::string_view pdf = "pdf";
inline constexpr std::string_view image = "image";
inline constexpr std::string_view text = "text";
inline constexpr std::string_view binary = "binary";
}  // namespace file_kind

// One of the five texts above; never fails.
std::string_view file_kind_for_path(const std::filesystem::path& path);

}  // namespace brelto::vault
