#pragma once
// The three UTC forms of time in doctor records and file names. Each takes
// the instant to write, so callers read the clock where they need it.

#include <chrono>
#include <string>

namespace brelto::vault_doctor {

using SystemTime = std::chrono::system_clock::time_point;

// RFC 3339 in UTC with "+00:00": no fraction for a whole second, else 3, 6
// or 9 digits, the fewest that hold the time exactly
// ("2025-03-04T05:06:07.123456700+00:00").
std::string record_time_text(SystemTime at);

// The UTC date, "2025-03-04": the name of an audit day file.
std::string day_file_text(SystemTime at);

// "20250304T050607123Z": milliseconds truncated, 19 characters.
std::string copy_stamp_text(SystemTime at);

}  // namespace brelto::vault_doctor
