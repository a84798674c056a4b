// The frame of window `main` survives a restart, in logical pixels.

#include <gtest/gtest.h>

#include <fstream>

#include "support/host_session.hpp"

namespace brelto::e2e {
namespace {

namespace fs = std::filesystem;
using test_support::HostSession;
using test_support::Json;
using test_support::Sandbox;
using test_support::read_text_file;
using test_support::write_text_file;

// The first session reports a move and a resize, then quits. The second session starts on the same
// sandbox, so equal numbers show the frame was kept in the sandbox's config by the time the first
// process exited.
TEST(WindowFrameE2E, RestoresTheSavedFrameAtTheNextStart) {
  Sandbox sandbox;
  {
    // The inner scope ends the first session, after wait_exit has returned 0, before the second
    // session is started.
    HostSession first(sandbox);
    first.send(Json{{"window_event", "moved"}, {"x", 200}, {"y", 100}});
    first.send(Json{{"window_event", "resized"}, {"width", 1000}, {"height", 700}});
    first.send(Json{{"quit", true}});
    EXPECT_EQ(first.wait_exit(), 0);
  }
  HostSession second(sandbox);
  Json window = second.query(Json{{"query", "window"}})["ok"];
  EXPECT_EQ(window["x"], 200);
  EXPECT_EQ(window["y"], 100);
  EXPECT_EQ(window["width"], 1000);
  EXPECT_EQ(window["height"], 700);
}

TEST(WindowFrameE2E, PhysicalFrameIsScaledAndFittedOntoTheMonitor) {
  Sandbox sandbox;
  // An old file without a coordinate space holds physical pixels.
  write_text_file(sandbox.config_dir() / "window-state.json",
             R"({"main":{"x":100,"y":100,"width":2800,"height":1800}})");
  // The host override sets scale 2 and one monitor of 3840x2080. The old frame ends at 2900 across
  // and 1900 down, inside that monitor, so fitting moves nothing and only the scale shows.
  HostSession host(sandbox, {{"BRELTO_TEST_HOST",
                              R"({"scale_factor":2.0,"monitors":[{"x":0,"y":0,"width":3840,"height":2080}]})"}});
  Json window = host.query(Json{{"query", "window"}})["ok"];
  // (50, 50, 1400, 900) logical at scale 2.
  EXPECT_EQ(window["x"], 100);
  EXPECT_EQ(window["y"], 100);
  EXPECT_EQ(window["width"], 2800);
  EXPECT_EQ(window["height"], 1800);

  // A maximised window keeps its last normal frame for the next start.
  host.send(Json{{"window_event", "maximized"}});
  // This full-monitor resize comes after the maximise, so it is not what gets saved.
  host.send(Json{{"window_event", "resized"}, {"width", 3840}, {"height", 2080}});
  host.send(Json{{"window_event", "close_requested"}});
  EXPECT_EQ(host.wait_exit(), 0);
  // The file written on close holds the halved frame, 50, 50, 1400, 900, and no 3840x2080. The
  // coordinate_space key marks the numbers as logical.
  EXPECT_EQ(read_text_file(sandbox.config_dir() / "window-state.json"),
            "{\n  \"main\": {\n    \"x\": 50,\n    \"y\": 50,\n    \"width\": 1400,\n    \"height\": 900\n  },\n"
            "  \"coordinate_space\": \"logical\"\n}");
}

}  // namespace
}  // namespace brelto::e2e
