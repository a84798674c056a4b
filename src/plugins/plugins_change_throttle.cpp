#include "plugins/plugins_change_throttle.hpp"

namespace brelto::plugins {

std::optional<PluginsChangeThrottle::Change> PluginsChangeThrottle::on_change(Change id, Clock::time_point now) {
  // A clock reading before the last event counts as no time passed.
  const bool quiet = last_emitted_ && (now < *last_emitted_ || now - *last_emitted_ < quiet_);
  if (!quiet) {
    last_emitted_ = now;
    // Whatever was held is told with this change.
    if (held_ && held_id_ != id) id.reset();
    held_ = false;
    held_id_.reset();
    return id;
  }
  if (!held_) {
    held_ = true;
    held_id_ = std::move(id);
  } else if (held_id_ != id) {
    held_id_.reset();
  }
  return std::nullopt;
}

std::optional<PluginsChangeThrottle::Clock::time_point> PluginsChangeThrottle::due_at() const {
  if (!held_ || !last_emitted_) return std::nullopt;
  return *last_emitted_ + quiet_;
}

std::optional<PluginsChangeThrottle::Change> PluginsChangeThrottle::take_due(Clock::time_point now) {
  auto due = due_at();
  if (!due || now < *due) return std::nullopt;
  last_emitted_ = now;
  held_ = false;
  Change id = std::move(held_id_);
  held_id_.reset();
  return id;
}

}  // namespace brelto::plugins
