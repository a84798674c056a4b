#include "note_file/local_time.hpp"

#include <chrono>
#include <cstdlib>

#include <fmt/core.h>

namespace brelto::note_file {

std::string local_time_rfc3339_at(std::time_t seconds) {
  std::tm local{};
  if (::localtime_r(&seconds, &local) == nullptr) {
    // Out of the platform's range: fall back to UTC rather than fail.
    ::gmtime_r(&seconds, &local);
    local.tm_gmtoff = 0;
  }
  // The offset rounded to the nearest minute; one that rounds to zero is
  // +00:00 (RFC 3339 gives -00:00 another meaning).
  const long offset_seconds = local.tm_gmtoff;
  const long magnitude = std::labs(offset_seconds);
  const long minutes = (magnitude + 30) / 60;
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}{:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1,
                     local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                     offset_seconds < 0 && minutes > 0 ? '-' : '+', minutes / 60, minutes % 60);
}

std::string local_time_rfc3339() {
  return local_time_rfc3339_at(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
}

}  // namespace brelto::note_file
