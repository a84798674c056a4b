/*
 * Converts window geometry between physical and logical pixels and decides where a saved frame
 * goes on the screens attached now. Callers take a scale from effective_scale, divide a stored or
 * live frame and the monitors' work areas by it, then hand both to place_on_screens. That keeps
 * the frame when all four corner pixels land on some work area, and otherwise clamps it into the
 * area it overlaps most. Rounding saturates at the integer type's range, and edge sums go through
 * 64-bit spans so they cannot wrap.
 */
#include "shell/window_state/frame_math.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brelto::shell::window_state {
namespace {

// The limits are compared in double before the cast, since casting an out-of-range double is
// undefined; e.g. 5e9 as uint32 gives 4294967295, and -3.0 as uint32 gives 0.
template <class T>
T round_clamped(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);  // halves away from zero
  if (rounded <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  if (rounded >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(rounded);
}

// Edges as half-open 64-bit ranges: [left, right) x [top, bottom).
struct Span64 {
  std::int64_t left, top, right, bottom;
};

Span64 edges(const WindowFrame& f) {
  // Widening before the add keeps x = 2147483000 with width 1000 at 2147484000 instead of wrapping
  // negative.
  return {f.x, f.y, std::int64_t{f.x} + f.width, std::int64_t{f.y} + f.height};
}

Span64 edges(const WorkArea& a) {
  return {a.x, a.y, std::int64_t{a.x} + a.width, std::int64_t{a.y} + a.height};
}

bool on_some_area(std::int64_t px, std::int64_t py, std::span<const WorkArea> areas) {
  return std::any_of(areas.begin(), areas.end(), [&](const WorkArea& area) {
    const Span64 a = edges(area);
    // Half-open test: a pixel exactly at `right` or `bottom` belongs to the neighbouring area, so
    // adjacent monitors share no pixel.
    return a.left <= px && px < a.right && a.top <= py && py < a.bottom;
  });
}

// Up to (2^32 - 1)^2, which still fits in 64 unsigned bits.
std::uint64_t intersection_area(const WindowFrame& frame, const WorkArea& area) {
  const Span64 f = edges(frame);
  const Span64 a = edges(area);
  const std::int64_t w = std::min(f.right, a.right) - std::max(f.left, a.left);
  const std::int64_t h = std::min(f.bottom, a.bottom) - std::max(f.top, a.top);
  // Frames that only touch or lie apart give a zero or negative extent, which must not reach the
  // unsigned product.
  if (w <= 0 || h <= 0) return 0;
  return static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
}

std::int32_t to_i32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

std::int32_t round_to_i32(double value) { return round_clamped<std::int32_t>(value); }

std::uint32_t round_to_u32(double value) { return round_clamped<std::uint32_t>(value); }

double effective_scale(const Result<double>& reported) {
  // Written so that NaN also falls back to 1.0.
  if (!reported || !(*reported >= 1.0)) return 1.0;
  return *reported;
}

bool meets_minimum_size(const WindowFrame& frame) {
  return frame.width >= kMinFrameWidth && frame.height >= kMinFrameHeight;
}

std::optional<WindowFrame> frame_from_physical(platform::PhysicalPosition position, platform::PhysicalSize size,
                                               double scale) {
  WindowFrame frame;
  frame.width = round_to_u32(size.width / scale);
  frame.height = round_to_u32(size.height / scale);
  // Size is checked before the position is worked out; e.g. 1440 physical pixels at scale 2.0 give
  // 720 logical.
  if (!meets_minimum_size(frame)) return std::nullopt;
  frame.x = round_to_i32(position.x / scale);
  frame.y = round_to_i32(position.y / scale);
  return frame;
}

std::optional<WindowFrame> saved_frame_in_logical(const PersistedWindowState& state, double scale) {
  if (!state.main) return std::nullopt;
  WindowFrame frame = *state.main;
  // Files without the unit field read as Physical and are divided by the scale passed in; a
  // Logical frame is used as stored.
  if (state.coordinate_space != CoordinateSpace::Logical) {
    frame = {round_to_i32(frame.x / scale), round_to_i32(frame.y / scale), round_to_u32(frame.width / scale),
             round_to_u32(frame.height / scale)};
  }
  if (!meets_minimum_size(frame)) return std::nullopt;
  return frame;
}

std::vector<WorkArea> to_logical_work_areas(std::span<const platform::Monitor> monitors, double scale) {
  std::vector<WorkArea> areas;
  areas.reserve(monitors.size());
  for (const platform::Monitor& monitor : monitors) {
    WorkArea area{round_to_i32(monitor.work_position.x / scale), round_to_i32(monitor.work_position.y / scale),
                  round_to_u32(monitor.work_size.width / scale), round_to_u32(monitor.work_size.height / scale)};
    // An area that rounds to zero, e.g. 1 pixel at scale 3.0 (0.33 rounds to 0), is dropped so
    // choose_work_area never sees it.
    if (area.width == 0 || area.height == 0) continue;
    areas.push_back(area);
  }
  return areas;
}

bool fits_on_screens(const WindowFrame& frame, std::span<const WorkArea> areas) {
  const std::int64_t left = frame.x;
  const std::int64_t top = frame.y;
  // The last pixel column and row, hence the -1: a 1920-wide frame at x = 0 ends at pixel 1919,
  // which lies inside [0, 1920).
  const std::int64_t right = left + frame.width - 1;
  const std::int64_t bottom = top + frame.height - 1;
  return on_some_area(left, top, areas) && on_some_area(right, top, areas) && on_some_area(left, bottom, areas) &&
         on_some_area(right, bottom, areas);
}

std::optional<WorkArea> choose_work_area(const WindowFrame& frame, std::span<const WorkArea> areas) {
  std::optional<WorkArea> chosen;
  std::uint64_t best = 0;
  for (const WorkArea& area : areas) {
    const std::uint64_t overlap = intersection_area(frame, area);
    // The first area is always taken, and >= lets a later area with equal overlap replace it; with
    // three areas of overlap 0 the third wins.
    if (!chosen || overlap >= best) {
      chosen = area;
      best = overlap;
    }
  }
  return chosen;
}

WindowFrame fit_into(const WindowFrame& frame, const WorkArea& area) {
  WindowFrame fitted;
  // Frame 800 on an area 1000 wide keeps 800; frame 800 on an area 450 wide gives 450.
  fitted.width = frame.width < area.width && area.width >= kMinFrameWidth ? frame.width : area.width;
  fitted.height = frame.height < area.height && area.height >= kMinFrameHeight ? frame.height : area.height;
  // The fitted size is at most the area's, so each range below is not empty.
  const Span64 a = edges(area);
  // Clamps into [left, right - width]; e.g. area 0..1920, width 1000, x = 1500 becomes 920, so the
  // right edge lands at 1920.
  fitted.x = to_i32(std::clamp<std::int64_t>(frame.x, a.left, a.right - fitted.width));
  fitted.y = to_i32(std::clamp<std::int64_t>(frame.y, a.top, a.bottom - fitted.height));
  return fitted;
}

std::optional<WindowFrame> place_on_screens(const WindowFrame& frame, std::span<const WorkArea> areas) {
  if (areas.empty()) return std::nullopt;
  if (fits_on_screens(frame, areas)) return frame;
  // `areas` is not empty here, so choose_work_area always returns an area to dereference.
  return fit_into(frame, *choose_work_area(frame, areas));
}

}  // namespace brelto::shell::window_state
