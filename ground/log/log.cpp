/*
 * Keeps the process-wide log state in atomics, so enabled and write take no lock: the global
 * level, the sink, and an immutable list of target caps that is swapped whole. Cap setters take a
 * mutex, copy the list, edit the copy and publish it. enabled checks the global level, then a fast
 * path against the tightest cap, then the prefix list.
 */
#include "log/log.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

namespace brelto::log {
namespace {

// A target prefix and the most verbose level its targets may write.
struct TargetCap {
  std::string prefix;
  Level cap;
};
using TargetCaps = std::vector<TargetCap>;

std::atomic<Level> g_level{Level::Off};
std::atomic<std::shared_ptr<Sink>> g_sink;

// Caps are replaced whole (copy on write); g_tightest_cap is the lowest cap
// of the list, so records at or below it never look at the list.
std::atomic<std::shared_ptr<const TargetCaps>> g_caps;
std::atomic<Level> g_tightest_cap{Level::Trace};
std::mutex g_caps_writer;

}  // namespace

std::string_view level_label(Level level) {
  switch (level) {
    case Level::Off:
      return "OFF";
    case Level::Error:
      return "ERROR";
    case Level::Warn:
      return "WARN";
    case Level::Info:
      return "INFO";
    case Level::Debug:
      return "DEBUG";
    case Level::Trace:
      return "TRACE";
  }
  // Reached only for a value outside the named levels.
  return "OFF";
}

void set_global_level(Level level) { g_level.store(level, std::memory_order_relaxed); }

Level global_level() { return g_level.load(std::memory_order_relaxed); }

void install_sink(std::shared_ptr<Sink> sink) { g_sink.store(std::move(sink), std::memory_order_release); }

void set_target_caps(std::initializer_list<std::string_view> prefixes, Level cap) {
  // Without the mutex, two setters could both copy the same list, and the change made by one would
  // be lost. Readers never take it.
  std::lock_guard lock(g_caps_writer);
  auto previous = g_caps.load(std::memory_order_acquire);
  auto next = std::make_shared<TargetCaps>(previous ? *previous : TargetCaps{});
  for (std::string_view prefix : prefixes) {
    // A prefix already in the list gets the new cap instead of a second entry.
    auto same = std::find_if(next->begin(), next->end(), [&](const TargetCap& c) { return c.prefix == prefix; });
    if (same != next->end()) {
      same->cap = cap;
    } else {
      next->push_back({std::string(prefix), cap});
    }
  }
  // This is the minimum over all caps. With caps Warn and Debug it is Warn, and with no caps it
  // stays Trace.
  Level tightest = Level::Trace;
  for (const TargetCap& c : *next) tightest = std::min(tightest, c.cap);
  g_caps.store(std::move(next), std::memory_order_release);
  g_tightest_cap.store(tightest, std::memory_order_release);
}

bool enabled(Level level, std::string_view target) {
  if (level == Level::Off || level > g_level.load(std::memory_order_relaxed)) return false;
  // With a tightest cap of Warn, a Warn record passes here, because no cap is below it. An Info
  // record has to scan the list.
  if (level <= g_tightest_cap.load(std::memory_order_acquire)) return true;
  const auto caps = g_caps.load(std::memory_order_acquire);
  if (!caps) return true;
  for (const TargetCap& c : *caps) {
    // Matching is by starts_with, so the prefix "a" also covers the target "ab". Any matching
    // prefix whose cap is below the level rejects the record.
    if (level > c.cap && target.starts_with(c.prefix)) return false;
  }
  return true;
}

void write(Level level, std::string_view target, std::string_view message) {
  if (!enabled(level, target)) return;
  // The loaded shared_ptr keeps the sink alive through the call, even if install_sink replaces it
  // at the same time.
  if (auto sink = g_sink.load(std::memory_order_acquire)) sink->write(level, target, message);
}

}  // namespace brelto::log
