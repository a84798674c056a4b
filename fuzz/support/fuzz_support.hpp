#pragma once
// Small helpers shared by the fuzz targets: a check that stops the run with
// a message (so a broken property is reported like a crash), splitting one
// input into parts, and the log switched on with a sink that drops
// everything, so the formatting of log lines runs too.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "log/log.hpp"

namespace brelto::fuzz {

[[noreturn]] inline void check_failed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, file, line);
  std::abort();
}

#define BRELTO_FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::brelto::fuzz::check_failed(#condition, __FILE__, __LINE__))

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The input cut at every NUL byte (kept parts may be empty).
inline std::vector<std::string_view> split_at_nul(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t nul = text.find('\0');
    parts.push_back(text.substr(0, nul));
    if (nul == std::string_view::npos) return parts;
    text.remove_prefix(nul + 1);
  }
}

class NullSink final : public log::Sink {
 public:
  void write(log::Level, std::string_view, std::string_view) override {}
};

// Call once per process (from every LLVMFuzzerTestOneInput is fine).
inline void quiet_logging() {
  static const bool installed = [] {
    log::install_sink(std::make_shared<NullSink>());
    log::set_global_level(log::Level::Trace);
    return true;
  }();
  (void)installed;
}

}  // namespace brelto::fuzz
