/*
 * Tests the frame arithmetic behind saving and restoring the main window. Values are rounded half
 * away from zero and clamped to 32-bit ranges, the scale is kept at 1 or above, and physical sizes
 * are divided by the scale and then checked against the 480 x 400 minimum. Monitors are turned
 * into logical work areas using the window's scale, and a frame is placed by keeping it when it
 * fits or else moving and shrinking it onto the area it overlaps most. The last test pushes frames
 * and areas to the ends of the int32 and uint32 ranges.
 */
#include "shell/window_state/frame_math.hpp"

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "window_state_test_support.hpp"

namespace brelto::shell::window_state {

// Lets gtest print a WorkArea in failure messages; it must be in the type's namespace for lookup
// to find it.
void PrintTo(const WorkArea& a, std::ostream* os) {
  *os << "area(" << a.x << ", " << a.y << ", " << a.width << " x " << a.height << ")";
}

namespace {

using platform::Monitor;

constexpr std::int32_t kI32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kI32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(FrameRounding, HalvesGoAwayFromZeroAndValuesAreClampedToTheirType) {
  struct Case {
    double value;
    std::int32_t as_signed;
    std::uint32_t as_unsigned;
  };
  // 2147483647.5 rounds to 2^31, which is clamped to the int32 maximum but still fits in uint32;
  // negative values clamp to 0 as unsigned; NaN becomes 0 for both.
  const Case cases[] = {
      {2.5, 3, 3},
      {-2.5, -3, 0},
      {2.4999, 2, 2},
      {-0.4, 0, 0},
      {1e12, kI32Max, kU32Max},
      {-1e12, kI32Min, 0},
      {2147483647.4, kI32Max, 2147483647u},
      {2147483647.5, kI32Max, 2147483648u},
      {-2147483648.6, kI32Min, 0},
      {4294967295.4, kI32Max, kU32Max},
      {kInf, kI32Max, kU32Max},
      {-kInf, kI32Min, 0},
      {kNaN, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(round_to_i32(c.value), c.as_signed) << c.value;
    EXPECT_EQ(round_to_u32(c.value), c.as_unsigned) << c.value;
  }
}

TEST(FrameScale, IsAtLeastOneAndOneWhenTheWindowCannotTell) {
  struct Case {
    Result<double> reported;
    double used;
  };
  // Any scale below 1, NaN, or a failure to report it falls back to 1.
  const Case cases[] = {
      {2.0, 2.0}, {1.25, 1.25}, {1.0, 1.0}, {0.5, 1.0}, {0.0, 1.0}, {-2.0, 1.0}, {kNaN, 1.0}, {fail("gone"), 1.0},
  };
  for (const Case& c : cases) EXPECT_EQ(effective_scale(c.reported), c.used);
}

TEST(FrameFromWindow, DividesByTheScaleAndDropsFramesBelowTheMinimumSize) {
  struct Case {
    const char* name;
    platform::PhysicalPosition position;
    platform::PhysicalSize size;
    double scale;
    std::optional<WindowFrame> frame;
  };
  // Worked examples: 5/2=2.5 becomes 3 and -5/2 becomes -3; 959/2=479.5 rounds to 480, which meets
  // the minimum; at 1.5, -1000 becomes -666.67 and rounds to -667, and 601 becomes 400.67 and
  // rounds to 401; 957/2=478.5 rounds to 479, which is below 480 and drops the frame.
  const Case cases[] = {
      {"scale 2", {100, 100}, {2800, 1800}, 2.0, WindowFrame{50, 50, 1400, 900}},
      {"halves away from zero", {5, -5}, {961, 801}, 2.0, WindowFrame{3, -3, 481, 401}},
      {"rounded before the minimum check", {0, 0}, {959, 799}, 2.0, WindowFrame{0, 0, 480, 400}},
      {"uneven scale", {-1000, 3}, {1001, 601}, 1.5, WindowFrame{-667, 2, 667, 401}},
      {"exactly the minimum", {0, 0}, {480, 400}, 1.0, WindowFrame{0, 0, 480, 400}},
      {"one pixel too narrow", {0, 0}, {479, 900}, 1.0, std::nullopt},
      {"one pixel too low", {0, 0}, {1400, 399}, 1.0, std::nullopt},
      {"too narrow once scaled", {0, 0}, {957, 900}, 2.0, std::nullopt},
      {"range ends", {kI32Min, kI32Max}, {kU32Max, kU32Max}, 1.0, WindowFrame{kI32Min, kI32Max, kU32Max, kU32Max}},
  };
  for (const Case& c : cases) EXPECT_EQ(frame_from_physical(c.position, c.size, c.scale), c.frame) << c.name;
}

TEST(SavedFrame, PhysicalFramesAreDividedByTheScaleAndLogicalOnesKept) {
  struct Case {
    const char* name;
    PersistedWindowState state;
    double scale;
    std::optional<WindowFrame> frame;
  };
  const WindowFrame big{100, 100, 2800, 1800};
  // -3/2=-1.5 rounds to -2 and 1001/2=500.5 rounds to 501; 958/2=479 is too narrow; a logical
  // frame is kept unchanged whatever the scale.
  const Case cases[] = {
      {"physical at scale 2", {big, CoordinateSpace::Physical}, 2.0, WindowFrame{50, 50, 1400, 900}},
      {"logical at scale 2", {big, CoordinateSpace::Logical}, 2.0, big},
      {"physical at scale 1", {big, CoordinateSpace::Physical}, 1.0, big},
      {"physical halves", {WindowFrame{-3, 3, 1001, 801}, CoordinateSpace::Physical}, 2.0,
       WindowFrame{-2, 2, 501, 401}},
      {"no frame", {std::nullopt, CoordinateSpace::Logical}, 1.0, std::nullopt},
      {"479 wide", {WindowFrame{0, 0, 479, 900}, CoordinateSpace::Logical}, 1.0, std::nullopt},
      {"399 high", {WindowFrame{0, 0, 1400, 399}, CoordinateSpace::Logical}, 1.0, std::nullopt},
      {"too small once divided", {WindowFrame{0, 0, 958, 900}, CoordinateSpace::Physical}, 2.0, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(saved_frame_in_logical(c.state, c.scale), c.frame) << c.name;
}

TEST(WorkAreas, UseTheWindowScaleAndLeaveOutAreasThatComeOutEmpty) {
  // At scale 2 "odd" becomes x 3841/2=1920.5, rounded to 1921, and width 1/2=0.5, rounded to 1,
  // even though its own scale is 3. "sliver" has zero height and is left out. At scale 3, the
  // width of "odd" rounds to 0, so only "left" remains.
  const std::vector<Monitor> monitors{
      {"left", {0, 0}, {3840, 2160}, 1.0},
      {"odd", {3841, -1}, {1, 2161}, 3.0},
      {"sliver", {0, 2160}, {3840, 0}, 2.0},
  };
  EXPECT_EQ(to_logical_work_areas(monitors, 2.0),
            (std::vector<WorkArea>{{0, 0, 1920, 1080}, {1921, -1, 1, 1081}}));
  EXPECT_EQ(to_logical_work_areas(monitors, 3.0), (std::vector<WorkArea>{{0, 0, 1280, 720}}));
}

TEST(Placement, AFrameOnTheScreensIsKeptAndAnyOtherFittedOntoTheAreaItOverlapsMost) {
  const WorkArea laptop{0, 0, 1920, 1040};
  const WorkArea right_of_laptop{1920, 0, 1280, 984};
  struct Case {
    const char* name;
    WindowFrame frame;
    std::vector<WorkArea> areas;
    std::optional<WindowFrame> placed;
  };
  // If the frame's right edge goes one pixel past 1920, it is moved left by that pixel. An
  // over-wide frame is shrunk to the area and placed at its left edge. The detached frame overlaps
  // neither area, so it goes to the later one, with height 900 moved up to y 84 to fit 984 and
  // width cut to 1280. Across the smaller screen, the overlaps are 920x900 against 680x620, so the
  // first area wins and x becomes 1920-1600=320. An area under the minimum size still receives the
  // frame, shrunk to it.
  const std::vector<Case> cases = {
      {"inside one screen", {100, 80, 1400, 900}, {laptop}, WindowFrame{100, 80, 1400, 900}},
      {"touching the right edge", {520, 100, 1400, 900}, {laptop}, WindowFrame{520, 100, 1400, 900}},
      {"one pixel beyond the right edge", {521, 100, 1400, 900}, {laptop}, WindowFrame{520, 100, 1400, 900}},
      {"above the top", {100, -30, 1400, 900}, {laptop}, WindowFrame{100, 0, 1400, 900}},
      {"wider than the area", {-100, 50, 2000, 900}, {laptop}, WindowFrame{0, 50, 1920, 900}},
      {"as wide as the area", {10, 50, 1920, 900}, {laptop}, WindowFrame{0, 50, 1920, 900}},
      {"taller and wider than the area", {300, 300, 2500, 1600}, {laptop}, WindowFrame{0, 0, 1920, 1040}},
      {"on a screen no longer attached", {5000, 100, 1400, 900}, {laptop, right_of_laptop},
       WindowFrame{1920, 84, 1280, 900}},
      {"spanning two screens", {1000, 100, 1600, 900}, {{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}},
       WindowFrame{1000, 100, 1600, 900}},
      {"a corner off the smaller screen", {1000, 100, 1600, 900}, {{0, 0, 1920, 1080}, {1920, 0, 1280, 720}},
       WindowFrame{320, 100, 1600, 900}},
      {"equal overlaps go to the later area", {500, -100, 1000, 600}, {{0, 0, 1000, 1000}, {1000, 0, 1000, 1000}},
       WindowFrame{1000, 0, 1000, 600}},
      {"screen below the minimum size", {0, 0, 1400, 900}, {{0, 0, 470, 390}}, WindowFrame{0, 0, 470, 390}},
      {"no screens", {0, 0, 1400, 900}, {}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(place_on_screens(c.frame, c.areas), c.placed) << c.name;
}

TEST(Placement, FramesAtTheEndsOfTheRangeDoNotWrapAround) {
  const WorkArea everything{kI32Min, kI32Min, kU32Max, kU32Max};
  const WorkArea almost_everything{kI32Min + 1, kI32Min + 1, kU32Max - 1, kU32Max - 1};
  const WorkArea screen{0, 0, 1920, 1040};
  struct Case {
    const char* name;
    WindowFrame frame;
    std::vector<WorkArea> areas;
    WindowFrame placed;
  };
  const WindowFrame largest{kI32Min, kI32Min, kU32Max, kU32Max};
  // For the frame whose right edge goes past the end of the range, the area's right edge is
  // kI32Max, so the frame is moved to kI32Max-480 and keeps its width. An area that itself runs
  // past the range still contains the frame, so the frame is kept where it is.
  const std::vector<Case> cases = {
      // The far corner is x + width - 1 = 2^31 - 2: inside, not wrapped.
      {"the largest frame on the largest area", largest, {everything}, largest},
      // An overlap of almost 2^64 square pixels still beats a small screen.
      {"an overlap near 2^64", largest, {almost_everything, screen},
       WindowFrame{kI32Min + 1, kI32Min + 1, kU32Max - 1, kU32Max - 1}},
      {"far beyond the bottom right", {kI32Max, kI32Max, kU32Max, kU32Max}, {screen}, WindowFrame{0, 0, 1920, 1040}},
      {"far beyond the top left", {kI32Min, kI32Min, 1400, 900}, {screen}, WindowFrame{0, 0, 1400, 900}},
      {"right edge past the end of the range", {kI32Max - 10, 0, 480, 400}, {{kI32Min, 0, kU32Max, 1040}},
       WindowFrame{kI32Max - 480, 0, 480, 400}},
      {"right of an area ending past the range", {kI32Max - 10, 0, 480, 400}, {{kI32Max - 100, 0, kU32Max, 1040}},
       WindowFrame{kI32Max - 10, 0, 480, 400}},
  };
  for (const Case& c : cases) EXPECT_EQ(place_on_screens(c.frame, c.areas), c.placed) << c.name;
}

}  // namespace
}  // namespace brelto::shell::window_state
