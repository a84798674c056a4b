// The headless host in-process: lines in, lines out, run events between.

#include "platform/headless_host.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

namespace brelto::platform {
namespace {

using Json = nlohmann::ordered_json;

struct Recorder {
  std::mutex mutex;
  std::vector<Json> lines;
  std::vector<std::string> events;

  void line(std::string_view text) {
    std::lock_guard lock(mutex);
    lines.push_back(Json::parse(text));
  }
};

struct Counter {
  static constexpr std::string_view state_name = "Counter";
  int value = 0;
};

AppContext small_context() {
  AppContext context;
  context.version = "1.2.3";
  WindowConfig main;
  main.label = "main";
  main.width = 800;
  main.height = 600;
  main.min_width = 480;
  main.min_height = 400;
  context.windows = {main};
  return context;
}

// Runs the app on this thread with `lines` fed in order, then returns the
// exit code.
int run_with(HeadlessApp& app, Recorder& recorder, const std::vector<std::string>& lines) {
  for (const auto& line : lines) app.submit_line(line);
  return app.run([&](AppHandle&, const RunEvent& event) {
    std::lock_guard lock(recorder.mutex);
    if (std::holds_alternative<run_event::Ready>(event)) recorder.events.push_back("ready");
    if (std::holds_alternative<run_event::Exit>(event)) recorder.events.push_back("exit");
    if (auto* window = std::get_if<WindowEvent>(&event)) {
      const char* kinds[] = {"moved", "resized", "scale", "close", "destroyed", "focused", "other"};
      recorder.events.push_back(window->label + ":" + kinds[static_cast<int>(window->kind)]);
      if (window->kind == WindowEventKind::CloseRequested && recorder.events.size() < 4) {
        window->close->prevent_close();
      }
    }
  });
}

HeadlessOptions options_for(Recorder& recorder) {
  HeadlessOptions options;
  options.output = [&](std::string_view line) { recorder.line(line); };
  options.runtime = {2, 2};
  return options;
}

TEST(HeadlessHost, ServesCommandsAndWindowEventsInOrder) {
  Recorder recorder;
  AppBuilder builder;
  builder.manage(Counter{});
  builder.invoke_handler([](AppHandle& app, CommandCall& call) {
    if (call.name != "count") return false;
    auto counter = app.state<Counter>().lock();
    call.reply(std::to_string(++counter->value));
    return true;
  });
  bool setup_ran = false;
  builder.setup([&](AppHandle& app) -> Status {
    setup_ran = true;
    EXPECT_NE(app.window("main"), nullptr);
    return {};
  });
  HeadlessApp app(std::move(builder), small_context(), KnownFolders{}, options_for(recorder));
  int code = run_with(app, recorder,
                      {R"({"id":1,"cmd":"count"})", R"({"id":"b","cmd":"count","args":{}})",
                       R"({"id":3,"cmd":"missing"})", R"({"ping":5})", R"({"window_event":"moved","x":5,"y":6})",
                       // The first close is prevented by the handler, the second one goes through.
                       R"({"window_event":"close_requested"})", R"({"window_event":"close_requested"})"});
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(setup_ran);
  ASSERT_GE(recorder.lines.size(), 6u);
  EXPECT_EQ(recorder.lines[0]["ready"]["version"], "1.2.3");
  EXPECT_EQ(recorder.lines[1], (Json{{"id", 1}, {"ok", 1}}));
  EXPECT_EQ(recorder.lines[2], (Json{{"id", "b"}, {"ok", 2}}));
  EXPECT_EQ(recorder.lines[3], (Json{{"id", 3}, {"error", "Command missing not found"}}));
  EXPECT_EQ(recorder.lines[4], (Json{{"pong", 5}}));
  EXPECT_EQ(recorder.lines.back(), (Json{{"exit", 0}}));
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"ready", "main:moved", "main:close", "main:close",
                                                       "main:destroyed", "exit"}));
}

TEST(HeadlessHost, QuitEndsTheLoopLikeClosingTheLastWindow) {
  Recorder recorder;
  HeadlessApp app(AppBuilder{}, small_context(), KnownFolders{}, options_for(recorder));
  EXPECT_EQ(run_with(app, recorder, {R"({"quit":true})", R"({"id":9,"cmd":"late"})"}), 0);
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"ready", "main:destroyed", "exit"}));
}

TEST(HeadlessHost, TheExitWaitsForRepliesStillOnTheirWay) {
  Recorder recorder;
  AppBuilder builder;
  builder.invoke_handler([](AppHandle& app, CommandCall& call) {
    auto reply = call.reply;
    app.runtime().spawn([reply] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      reply(std::string("\"late\""));
    });
    return true;
  });
  HeadlessApp app(std::move(builder), small_context(), KnownFolders{}, options_for(recorder));
  EXPECT_EQ(run_with(app, recorder, {R"({"id":1,"cmd":"slow"})", R"({"id":2,"cmd":"slow"})", R"({"quit":true})"}), 0);
  ASSERT_EQ(recorder.lines.size(), 4u);
  EXPECT_EQ(recorder.lines[1]["ok"], "late");
  EXPECT_EQ(recorder.lines[2]["ok"], "late");
  EXPECT_EQ(recorder.lines[3], (Json{{"exit", 0}}));
}

TEST(HeadlessHost, AFailedSetupStopsTheApplication) {
  Recorder recorder;
  AppBuilder builder;
  builder.setup([](AppHandle&) -> Status { return fail("no deep link"); });
  HeadlessApp app(std::move(builder), small_context(), KnownFolders{}, options_for(recorder));
  EXPECT_EQ(run_with(app, recorder, {}), 101);
  EXPECT_TRUE(recorder.lines.empty());
}

TEST(HeadlessHost, SchemesAnswerThroughTheirResponder) {
  Recorder recorder;
  AppBuilder builder;
  builder.register_uri_scheme("echo", [](AppHandle&, SchemeRequest request, SchemeResponder respond) {
    respond({201, {{"Content-Type", "text/plain"}}, request.method + " " + request.uri + " " + request.body});
  });
  HeadlessApp app(std::move(builder), small_context(), KnownFolders{}, options_for(recorder));
  run_with(app, recorder,
           {R"({"id":1,"scheme":"echo","method":"PUT","uri":"echo://x/y","body_base64":"aGk="})",
            R"({"id":2,"scheme":"nope","uri":"nope://"})", R"({"quit":true})"});
  ASSERT_GE(recorder.lines.size(), 3u);
  EXPECT_EQ(recorder.lines[1], (Json{{"id", 1},
                                     {"status", 201},
                                     {"headers", {{"Content-Type", "text/plain"}}},
                                     {"body_base64", "UFVUIGVjaG86Ly94L3kgaGk="}}));
  EXPECT_EQ(recorder.lines[2], (Json{{"id", 2}, {"error", "unknown URI scheme nope"}}));
}

TEST(HeadlessHost, PluginsSeeEveryNewWebView) {
  Recorder recorder;
  AppBuilder builder;
  builder.plugin({"quiet", [](WebViewSettings& webview) { webview.default_context_menus = false; }});
  builder.plugin({"quiet", {}});
  EXPECT_EQ(builder.errors_.size(), 1u) << "a plug-in added twice is refused";
  builder.errors_.clear();
  HeadlessApp app(std::move(builder), small_context(), KnownFolders{}, options_for(recorder));
  run_with(app, recorder, {R"({"id":4,"query":"window"})", R"({"quit":true})"});
  EXPECT_EQ(recorder.lines[1]["ok"]["webview"]["default_context_menus"], false);
  EXPECT_EQ(recorder.lines[1]["ok"]["webview"]["browser_accelerator_keys"], true);
}

TEST(ManagedState, AHolderLeavingByExceptionPoisonsTheLock) {
  Managed<Counter> counter(Counter{});
  try {
    auto guard = counter.lock();
    guard->value = 1;
    throw std::runtime_error("half done");
  } catch (const std::runtime_error&) {
  }
  auto guard = counter.lock();
  EXPECT_TRUE(guard.poisoned());
  EXPECT_EQ(guard->value, 1);
  guard.clear_poison();
  EXPECT_FALSE(guard.poisoned());
}

}  // namespace
}  // namespace brelto::platform
