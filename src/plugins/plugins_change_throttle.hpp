#pragma once
// How changes of the plugins folder become "plugins-changed" events: the
// first change of a burst is told at once, the ones that follow within the
// quiet interval are held and told together when it ends, so the page
// always hears of the last state. Held changes of one plugin keep its id;
// held changes of several plugins are told with none.

#include <chrono>
#include <optional>
#include <string>

namespace brelto::plugins {

inline constexpr std::chrono::milliseconds kPluginsQuietInterval{800};

class PluginsChangeThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  // The id to tell, or none when the change is not one plugin's.
  using Change = std::optional<std::string>;

  explicit PluginsChangeThrottle(std::chrono::milliseconds quiet = kPluginsQuietInterval) : quiet_(quiet) {}

  // A change seen at `now`: what to tell at once, or nothing when it is
  // held for the end of the quiet interval.
  std::optional<Change> on_change(Change id, Clock::time_point now);

  // When held changes are due (none when nothing is held).
  std::optional<Clock::time_point> due_at() const;

  // The held changes when they are due at `now` (and the interval starts
  // again from `now`); nothing otherwise.
  std::optional<Change> take_due(Clock::time_point now);

 private:
  std::chrono::milliseconds quiet_;
  std::optional<Clock::time_point> last_emitted_;
  bool held_ = false;
  Change held_id_;
};

}  // namespace brelto::plugins
