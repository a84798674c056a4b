// The headless host in-process: lines in, lines out, run events between.

#include "platform/headless_host.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/input_line.hpp"

namespace brelto::platform {
namespace {

using Json = nlohmann::ordered_json;

// Collects the host's output. It is locked because replies may be written from worker threads.
struct Recorder {
  std::mutex mutex;
  std::vector<Json> lines;
  // Kept so a test can compare the exact text the host wrote.
  std::vector<std::string> raw;  // the lines as written
  std::vector<std::string> events;

  void line(std::string_view text) {
    std::lock_guard lock(mutex);
    raw.emplace_back(text);
    // A line that nlohmann cannot hold (an id of 1e400) is kept as null.
    Json parsed = Json::parse(text, nullptr, false);
    lines.push_back(parsed.is_discarded() ? Json() : parsed);
  }
};

// Managed state for the count command; each call increments the value and replies with it.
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
  // All lines are queued first; run() then serves them on this thread and returns the exit code.
  for (const auto& line : lines) app.submit_line(line);
  return app.run([&](AppHandle&, const RunEvent& event) {
    std::lock_guard lock(recorder.mutex);
    if (std::holds_alternative<run_event::Ready>(event)) recorder.events.push_back("ready");
    if (std::holds_alternative<run_event::Exit>(event)) recorder.events.push_back("exit");
    if (auto* window = std::get_if<WindowEvent>(&event)) {
      // Indexed by the enum's value, so this order must follow WindowEventKind; the entry at index
      // 3, "close", is the one used for a close request.
      const char* kinds[] = {"moved", "resized", "scale", "close", "destroyed", "focused", "other"};
      recorder.events.push_back(window->label + ":" + kinds[static_cast<int>(window->kind)]);
      // The first close request is prevented because only "ready", "main:moved" and "main:close"
      // have been recorded, three events. The second one brings the count to four and goes
      // through.
      if (window->kind == WindowEventKind::CloseRequested && recorder.events.size() < 4) {
        window->close->prevent_close();
      }
    }
  });
}

HeadlessOptions options_for(Recorder& recorder) {
  HeadlessOptions options;
  // Captures the recorder by reference, so the recorder must outlive the app.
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
  // An id comes back as the same number or string it was sent as, and the handler's "1" text is
  // sent as the JSON value 1.
  EXPECT_EQ(recorder.lines[1], (Json{{"id", 1}, {"ok", 1}}));
  EXPECT_EQ(recorder.lines[2], (Json{{"id", "b"}, {"ok", 2}}));
  EXPECT_EQ(recorder.lines[3], (Json{{"id", 3}, {"error", "Command missing not found"}}));
  // A ping is answered with a pong carrying the same value. Window events without an id get no
  // line.
  EXPECT_EQ(recorder.lines[4], (Json{{"pong", 5}}));
  EXPECT_EQ(recorder.lines.back(), (Json{{"exit", 0}}));
  // The second close went through: the window is destroyed and the app exits.
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"ready", "main:moved", "main:close", "main:close",
                                                       "main:destroyed", "exit"}));
}

TEST(HeadlessHost, QuitEndsTheLoopLikeClosingTheLastWindow) {
  Recorder recorder;
  HeadlessApp app(AppBuilder{}, small_context(), KnownFolders{}, options_for(recorder));
  EXPECT_EQ(run_with(app, recorder, {R"({"quit":true})", R"({"id":9,"cmd":"late"})"}), 0);
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"ready", "main:destroyed", "exit"}));
}

// Commands that reply from a worker after `delay`, with `reply_json`.
AppBuilder slow_replies(std::chrono::milliseconds delay, std::string reply_json) {
  AppBuilder builder;
  // The reply callable is copied into a runtime task, so the handler returns before answering and
  // the reply is made later on a worker thread.
  builder.invoke_handler([delay, reply_json](AppHandle& app, CommandCall& call) {
    auto reply = call.reply;
    app.runtime().spawn([reply, delay, reply_json] {
      std::this_thread::sleep_for(delay);
      reply(reply_json);
    });
    return true;
  });
  return builder;
}

TEST(HeadlessHost, TheExitWaitsForRepliesStillOnTheirWay) {
  Recorder recorder;
  AppBuilder builder = slow_replies(std::chrono::milliseconds(100), "\"late\"");
  HeadlessApp app(std::move(builder), small_context(), KnownFolders{}, options_for(recorder));
  EXPECT_EQ(run_with(app, recorder, {R"({"id":1,"cmd":"slow"})", R"({"id":2,"cmd":"slow"})", R"({"quit":true})"}), 0);
  // The ready line, both late replies and then the exit line: the exit waited for the replies.
  ASSERT_EQ(recorder.lines.size(), 4u);
  EXPECT_EQ(recorder.lines[1]["ok"], "late");
  EXPECT_EQ(recorder.lines[2]["ok"], "late");
  EXPECT_EQ(recorder.lines[3], (Json{{"exit", 0}}));
}

// A command whose reply comes from a thread of the test, when it wants.
struct HeldReplies {
  std::mutex mutex;
  std::vector<std::function<void(Result<std::string>)>> replies;
};

TEST(HeadlessHost, TheExitWaitsAsLongAsRepliesKeepComing) {
  Recorder recorder;
  // One worker: the replies come one after the other, each well within
  // the stall limit, all of them together well past it.
  AppBuilder builder = slow_replies(std::chrono::milliseconds(150), "\"done\"");
  HeadlessOptions options = options_for(recorder);
  options.runtime = {1, 1};
  options.exit_stall_limit = std::chrono::milliseconds(600);
  HeadlessApp app(std::move(builder), small_context(), KnownFolders{}, options);
  std::vector<std::string> lines;
  for (int id = 1; id <= 10; ++id) lines.push_back(R"({"cmd":"slow","id":)" + std::to_string(id) + "}");
  lines.push_back(R"({"quit":true})");
  EXPECT_EQ(run_with(app, recorder, lines), 0);
  EXPECT_FALSE(app.gave_up_on_replies());
  ASSERT_EQ(recorder.lines.size(), 12u);
  // The ready line is at index 0, and with one worker the replies arrive in id order, so the reply
  // for id n is line n.
  for (int id = 1; id <= 10; ++id) EXPECT_EQ(recorder.lines[id], (Json{{"id", id}, {"ok", "done"}}));
  EXPECT_EQ(recorder.lines.back(), (Json{{"exit", 0}}));
}

TEST(HeadlessHost, AStalledExitAnswersWhatIsOwedAndWritesNothingAfterTheExitLine) {
  Recorder recorder;
  auto held = std::make_shared<HeldReplies>();
  AppBuilder builder;
  // "now" is answered at once; every other command keeps its reply callable unanswered until after
  // the exit.
  builder.invoke_handler([held](AppHandle&, CommandCall& call) {
    if (call.name == "now") {
      call.reply(std::string("1"));
    } else {
      std::lock_guard lock(held->mutex);
      held->replies.push_back(call.reply);
    }
    return true;
  });
  HeadlessOptions options = options_for(recorder);
  options.exit_stall_limit = std::chrono::milliseconds(200);
  {
    HeadlessApp app(std::move(builder), small_context(), KnownFolders{}, options);
    EXPECT_EQ(run_with(app, recorder,
                       {R"({"id":1,"cmd":"never"})", R"({"id":2,"cmd":"now"})", R"({"id":"three","cmd":"never"})",
                        R"({"quit":true})"}),
              0);
    // Nothing came for 200 ms, so the host answered what was still owed with kUnansweredAtExit and
    // then exited.
    EXPECT_TRUE(app.gave_up_on_replies());
    // The real replies come after the exit: they are never written.
    std::lock_guard lock(held->mutex);
    for (auto& reply : held->replies) reply(std::string("\"late\""));
    // A second call to an already used reply, this time with a failure; it is not written either.
    held->replies[0](fail("twice"));
  }
  const std::string unanswered(kUnansweredAtExit);
  // The ready line is copied into the expected list so that only the rest is compared. The owed
  // ids are answered in the order they came, after the real reply for id 2.
  EXPECT_EQ(recorder.lines, (std::vector<Json>{recorder.lines[0],
                                               {{"id", 2}, {"ok", 1}},
                                               {{"id", 1}, {"error", unanswered}},
                                               {{"id", "three"}, {"error", unanswered}},
                                               {{"exit", 0}}}));
}

TEST(HeadlessHost, EveryLineWithAnIdIsAnsweredBeforeTheExitLine) {
  struct Case {
    std::vector<std::string> lines;
    std::vector<Json> expected;  // after the ready line
  };
  const Case cases[] = {
      // The close ends the application while its line is still being handled.
      {{R"({"id":7,"window_event":"close_requested"})"}, {{{"id", 7}, {"ok", nullptr}}, {{"exit", 0}}}},
      {{R"({"id":8,"window_event":"destroyed","label":"main"})"}, {{{"id", 8}, {"ok", nullptr}}, {{"exit", 0}}}},
      // A command that comes in once the exit is under way is refused.
      {{R"({"id":1,"cmd":"slow"})", R"({"quit":true})", R"({"id":2,"cmd":"slow"})"},
       {{{"id", 2}, {"error", std::string(kExiting)}}, {{"id", 1}, {"ok", "late"}}, {{"exit", 0}}}},
  };
  for (const Case& c : cases) {
    Recorder recorder;
    AppBuilder builder = slow_replies(std::chrono::milliseconds(100), "\"late\"");
    HeadlessApp app(std::move(builder), small_context(), KnownFolders{}, options_for(recorder));
    for (const auto& line : c.lines) app.submit_line(line);
    EXPECT_EQ(app.run([](AppHandle&, const RunEvent&) {}), 0);
    ASSERT_FALSE(recorder.lines.empty());
    // Skips the ready line, whose content the cases do not fix.
    EXPECT_EQ(std::vector<Json>(recorder.lines.begin() + 1, recorder.lines.end()), c.expected) << c.lines[0];
  }
}

TEST(HeadlessHost, IdsAreEchoedAsTheyCame) {
  const std::vector<std::string> ids = {
      "123456789012345678901234567890", "1e400", "-0.0", "1.50", R"("a\u00e9\"b")", "\"\xC3\xA9\"", "true",
      "null", R"({"k":[1,2.0,123456789012345678901234567890]})"};
  Recorder recorder;
  AppBuilder builder;
  builder.invoke_handler([](AppHandle&, CommandCall& call) {
    if (call.name != "echo") return false;
    call.reply(std::string("1"));
    return true;
  });
  HeadlessApp app(std::move(builder), small_context(), KnownFolders{}, options_for(recorder));
  std::vector<std::string> lines;
  for (const auto& id : ids) lines.push_back(R"({"id":)" + id + R"(,"cmd":"echo"})");
  // The spaces around the id are not kept, but the id's own text is.
  lines.push_back(R"({"cmd":"missing","id" : 1e400 })");
  lines.push_back(R"({"query":"nothing","id":123456789012345678901234567890})");
  lines.push_back(R"({"window_event":"moved","id":1E+2,"x":1})");
  // Whitespace inside an object id is dropped in the reply, as the expected line shows.
  lines.push_back(R"({"id":{ "a" : [ 1 , 2 ] },"cmd":"echo"})");
  lines.push_back(R"({"quit":true})");
  run_with(app, recorder, lines);
  std::vector<std::string> expected;
  for (const auto& id : ids) expected.push_back(R"({"id":)" + id + R"(,"ok":1})");
  expected.push_back(R"({"id":1e400,"error":"Command missing not found"})");
  expected.push_back(R"({"id":123456789012345678901234567890,"error":"unknown query nothing"})");
  expected.push_back(R"({"id":1E+2,"ok":null})");
  expected.push_back(R"({"id":{"a":[1,2]},"ok":1})");
  // The raw lines include the ready line at the start and the exit line at the end, hence the
  // extra two.
  ASSERT_EQ(recorder.raw.size(), expected.size() + 2);
  EXPECT_EQ(std::vector<std::string>(recorder.raw.begin() + 1, recorder.raw.end() - 1), expected);
}

TEST(HeadlessHost, ALineNestedTooDeepIsRefusedAndTheHostGoesOn) {
  Recorder recorder;
  AppBuilder builder;
  builder.invoke_handler([](AppHandle&, CommandCall& call) {
    call.reply(std::string("1"));
    return true;
  });
  HeadlessApp app(std::move(builder), small_context(), KnownFolders{}, options_for(recorder));
  // 50,000 levels of nesting, far beyond kMaxInputDepth.
  const std::string deep = std::string(50'000, '[') + std::string(50'000, ']');
  const std::string text = "input line nests deeper than " + std::to_string(kMaxInputDepth) + " levels";
  run_with(app, recorder,
           {R"({"id":1,"cmd":"go","args":{"a":)" + deep + "}}", R"({"cmd":"go","args":)" + deep + R"(,"id":"after"})",
            R"({"ping":)" + deep + "}", R"({"id":2,"cmd":"go"})", R"({"quit":true})"});
  // The id is recovered even when it follows the deep part, as with "after". A line with no id,
  // such as the ping, is answered with a null id. The host then serves id 2 as usual.
  EXPECT_EQ(recorder.lines, (std::vector<Json>{recorder.lines[0],
                                               {{"id", 1}, {"error", text}},
                                               {{"id", "after"}, {"error", text}},
                                               {{"id", nullptr}, {"error", text}},
                                               {{"id", 2}, {"ok", 1}},
                                               {{"exit", 0}}}));
}

TEST(HeadlessHost, LongErrorTextsAreCut) {
  Recorder recorder;
  AppBuilder builder;
  const std::string path(1'000'000, 'p');
  builder.invoke_handler([&path](AppHandle&, CommandCall& call) {
    if (call.name != "read") return false;
    // The full text is 15 + 1,000,000 + 14 = 1,000,029 bytes. It is cut to kMaxErrorTextBytes,
    // followed by a marker and the number of bytes removed.
    call.reply(fail("Failed to read " + path + ": No such file"));
    return true;
  });
  HeadlessApp app(std::move(builder), small_context(), KnownFolders{}, options_for(recorder));
  run_with(app, recorder,
           {R"({"id":1,"cmd":"read"})", R"({"id":2,"cmd":")" + std::string(200'000, 'x') + R"("})",
            R"({"quit":true})"});
  ASSERT_EQ(recorder.lines.size(), 4u);
  const std::string first = recorder.lines[1]["error"];
  const std::string whole_first = "Failed to read " + path + ": No such file";
  EXPECT_EQ(first, whole_first.substr(0, kMaxErrorTextBytes) + "\xE2\x80\xA6 [cut " +
                       std::to_string(whole_first.size() - kMaxErrorTextBytes) + " bytes]");
  const std::string second = recorder.lines[2]["error"];
  // The error for an unknown command embeds its 200,000-byte name, so it is cut in the same way.
  const std::string whole_second = "Command " + std::string(200'000, 'x') + " not found";
  EXPECT_EQ(second, whole_second.substr(0, kMaxErrorTextBytes) + "\xE2\x80\xA6 [cut " +
                        std::to_string(whole_second.size() - kMaxErrorTextBytes) + " bytes]");
}

TEST(HeadlessHost, AFailedSetupStopsTheApplication) {
  Recorder recorder;
  AppBuilder builder;
  builder.setup([](AppHandle&) -> Status { return fail("no deep link"); });
  HeadlessApp app(std::move(builder), small_context(), KnownFolders{}, options_for(recorder));
  // A failed setup makes run() return 101 without writing anything, not even the ready line.
  EXPECT_EQ(run_with(app, recorder, {}), 101);
  EXPECT_TRUE(recorder.lines.empty());
}

TEST(HeadlessHost, SchemesAnswerThroughTheirResponder) {
  Recorder recorder;
  AppBuilder builder;
  builder.register_uri_scheme("echo", [](AppHandle&, SchemeRequest request, SchemeResponder respond) {
    // The handler receives the body decoded from body_base64. The reply's body is sent back
    // base64-encoded, and its status and headers pass through as given.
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
  // The plug-in's callback changes the settings of every web view that is made.
  builder.plugin({"quiet", [](WebViewSettings& webview) { webview.default_context_menus = false; }});
  builder.plugin({"quiet", {}});
  EXPECT_EQ(builder.errors_.size(), 1u) << "a plug-in added twice is refused";
  // Cleared so the refused duplicate does not carry into the app built below.
  builder.errors_.clear();
  HeadlessApp app(std::move(builder), small_context(), KnownFolders{}, options_for(recorder));
  run_with(app, recorder, {R"({"id":4,"query":"window"})", R"({"quit":true})"});
  EXPECT_EQ(recorder.lines[1]["ok"]["webview"]["default_context_menus"], false);
  // Settings the plug-in left alone keep their defaults.
  EXPECT_EQ(recorder.lines[1]["ok"]["webview"]["browser_accelerator_keys"], true);
}

TEST(ManagedState, AHolderLeavingByExceptionPoisonsTheLock) {
  Managed<Counter> counter(Counter{});
  try {
    // The guard leaves during unwinding, and that leaves the lock marked as poisoned.
    auto guard = counter.lock();
    guard->value = 1;
    throw std::runtime_error("half done");
  } catch (const std::runtime_error&) {
  }
  auto guard = counter.lock();
  EXPECT_TRUE(guard.poisoned());
  // The write made before the throw is kept.
  EXPECT_EQ(guard->value, 1);
  guard.clear_poison();
  EXPECT_FALSE(guard.poisoned());
}

}  // namespace
}  // namespace brelto::platform
