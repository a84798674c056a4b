#include "logging/rotation.hpp"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <system_error>
#include <tuple>

#include "base/atomic_file.hpp"

namespace brelto::logging {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRotatedPrefix = "brelto_";
constexpr std::string_view kRotatedSuffix = ".log";
constexpr std::string_view kStampShape = "dddd-dd-dd_dd-dd-dd";
// Later files of one second are named "<stamp>_<n>" from 1 on; a search for
// a free name gives up after this many.
constexpr unsigned kMaxSameSecondFiles = 10000;

struct RotatedName {
  // Fixed width, so text order is time order; empty when not well formed.
  std::string_view stamp;
  // 0 for the first file of its second.
  unsigned long long counter = 0;
};

RotatedName parse_rotated_name(std::string_view name) {
  name.remove_prefix(kRotatedPrefix.size());
  name.remove_suffix(kRotatedSuffix.size());
  if (name.size() < kStampShape.size()) return {};
  for (std::size_t i = 0; i < kStampShape.size(); ++i) {
    const bool digit = name[i] >= '0' && name[i] <= '9';
    if (kStampShape[i] == 'd' ? !digit : name[i] != kStampShape[i]) return {};
  }
  const std::string_view stamp = name.substr(0, kStampShape.size());
  std::string_view rest = name.substr(kStampShape.size());
  if (rest.empty()) return {stamp, 0};
  if (rest.size() < 2 || rest[0] != '_' || rest[1] == '0') return {};
  rest.remove_prefix(1);
  unsigned long long counter = 0;
  auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), counter);
  if (error != std::errc{} || end != rest.data() + rest.size()) return {};
  return {stamp, counter};
}

std::string with_counter(const std::string& base_name, unsigned long long counter) {
  if (counter == 0) return base_name;
  std::string name = base_name.substr(0, base_name.size() - kRotatedSuffix.size());
  return name + "_" + std::to_string(counter) + std::string(kRotatedSuffix);
}

}  // namespace

std::vector<std::string> rotated_log_files(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.size() < kRotatedPrefix.size() + kRotatedSuffix.size() || !name.starts_with(kRotatedPrefix) ||
        !name.ends_with(kRotatedSuffix) || name == kLogFileName) {
      continue;
    }
    std::error_code type_ec;
    if (it->is_directory(type_ec)) continue;
    names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const RotatedName ra = parse_rotated_name(a);
    const RotatedName rb = parse_rotated_name(b);
    return std::tuple(!ra.stamp.empty(), ra.stamp, ra.counter, std::string_view(a)) <
           std::tuple(!rb.stamp.empty(), rb.stamp, rb.counter, std::string_view(b));
  });
  return names;
}

void rotate_log_file(const fs::path& folder, const LocalTime& now) {
  const std::vector<std::string> rotated = rotated_log_files(folder);
  std::error_code ec;
  if (rotated.size() >= kKeptRotatedLogFiles) {
    const std::size_t surplus = rotated.size() - (kKeptRotatedLogFiles - 1);
    for (std::size_t i = 0; i < surplus; ++i) fs::remove(folder / rotated[i], ec);
  }
  // The next counter after every file of this second that was ever listed,
  // so a later file never sorts before an earlier one, even when the
  // earlier ones were deleted above.
  const std::string base_name = rotated_log_file_name(now);
  const std::string_view stamp = parse_rotated_name(base_name).stamp;
  unsigned long long counter = 0;
  bool taken = false;
  for (const std::string& name : rotated) {
    const RotatedName parsed = parse_rotated_name(name);
    if (parsed.stamp.empty() || parsed.stamp != stamp) continue;
    counter = std::max(counter, parsed.counter);
    taken = true;
  }
  if (taken) ++counter;
  // Never over an existing file: another writer may have taken the name.
  for (unsigned attempt = 0; attempt < kMaxSameSecondFiles; ++attempt, ++counter) {
    auto moved = move_without_replacing(folder / kLogFileName, folder / with_counter(base_name, counter));
    if (moved || moved.error() != std::errc::file_exists) return;
  }
}

}  // namespace brelto::logging
