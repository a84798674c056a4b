#pragma once
// Setting a file's last-write (and access) time to a fixed instant.

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>

namespace brelto::test_support {

// `seconds` (and `nanoseconds`) since 1970; with `follow` false a link gets
// the time itself. False when the time could not be set.
inline bool set_modified(const std::filesystem::path& file, std::int64_t seconds, long nanoseconds = 0,
                         bool follow = true) {
  const timespec times[2] = {{static_cast<time_t>(seconds), nanoseconds}, {static_cast<time_t>(seconds), nanoseconds}};
  return ::utimensat(AT_FDCWD, file.c_str(), times, follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace brelto::test_support
