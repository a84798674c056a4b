#pragma once
// Sets TZ for a scope and restores the previous zone afterwards. POSIX rule
// strings ("UTC0", "CET-1CEST,M3.5.0,M10.5.0/3") need no zone files.

#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>

namespace brelto::test_support {

class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = ::getenv("TZ")) previous_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ScopedTimeZone() {
    if (previous_) {
      ::setenv("TZ", previous_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> previous_;
};

}  // namespace brelto::test_support
