/*
 * Finds the rotated log files in a folder, sorts them oldest first by their time stamps, and
 * renames the current log file to a new time-stamped name. Before the rename it deletes the oldest
 * rotated files, so the count stays within kKeptRotatedLogFiles.
 */
#include "shell/logging/rotation.hpp"

#include <algorithm>
#include <string_view>
#include <system_error>
#include <tuple>

namespace brelto::shell::logging {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRotatedPrefix = "brelto_";
constexpr std::string_view kRotatedSuffix = ".log";
constexpr std::string_view kStampShape = "dddd-dd-dd_dd-dd-dd";

// The date and time part of a rotated name; fixed width, so text order is
// time order.
std::string_view stamp_of(std::string_view name) {
  // The caller must pass a name that already starts with the prefix and ends with the suffix;
  // rotated_log_files filters for both before sorting.
  name.remove_prefix(kRotatedPrefix.size());
  name.remove_suffix(kRotatedSuffix.size());
  if (name.size() != kStampShape.size()) return {};
  for (std::size_t i = 0; i < name.size(); ++i) {
    const bool digit = name[i] >= '0' && name[i] <= '9';
    // Each 'd' in the shape must be a digit, and every other position must match the shape's '-'
    // or '_' exactly.
    if (kStampShape[i] == 'd' ? !digit : name[i] != kStampShape[i]) return {};
  }
  return name;
}

}  // namespace

std::vector<std::string> rotated_log_files(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    // The length check stops the prefix and suffix from overlapping. The current log file is never
    // listed, even when its name matches.
    if (name.size() < kRotatedPrefix.size() + kRotatedSuffix.size() || !name.starts_with(kRotatedPrefix) ||
        !name.ends_with(kRotatedSuffix) || name == kLogFileName) {
      continue;
    }
    std::error_code type_ec;
    // Directories are skipped. If the entry's type cannot be read, it counts as not a directory
    // and is kept.
    if (it->is_directory(type_ec)) continue;
    names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const std::string_view sa = stamp_of(a);
    const std::string_view sb = stamp_of(b);
    // Names without a valid stamp sort before all stamped ones, so they are deleted first. Ties
    // are broken by the full name.
    return std::tuple(!sa.empty(), sa, std::string_view(a)) < std::tuple(!sb.empty(), sb, std::string_view(b));
  });
  return names;
}

void rotate_log_file(const fs::path& folder, const LocalTime& now) {
  const std::vector<std::string> rotated = rotated_log_files(folder);
  std::error_code ec;
  if (rotated.size() >= kKeptRotatedLogFiles) {
    // With a limit of 5 and 7 rotated files, the 3 oldest are removed. That leaves 4, and the
    // rename below adds the fifth.
    const std::size_t surplus = rotated.size() - (kKeptRotatedLogFiles - 1);
    for (std::size_t i = 0; i < surplus; ++i) fs::remove(folder / rotated[i], ec);
  }
  const fs::path target = folder / rotated_log_file_name(now);
  // symlink_status also detects a dangling link. An existing file with the same name is moved to
  // ".bak" instead of being overwritten.
  if (fs::exists(fs::symlink_status(target, ec))) {
    fs::path backup = target;
    backup += ".bak";
    fs::rename(target, backup, ec);
  }
  // The error_code is ignored, so a missing current log file simply leaves nothing to rename.
  fs::rename(folder / kLogFileName, target, ec);
}

}  // namespace brelto::shell::logging
