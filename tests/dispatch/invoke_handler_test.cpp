/*
 * Drives invoke_handler as the platform runtime would, building a CommandCall whose reply callback
 * fulfils a promise. The tests check which calls it takes, the exact texts of argument errors,
 * optional and extra keys, the thread each run mode uses, and how thrown exceptions and failed
 * results become reply errors. A fixture owns a BareApp with its runtime and a fresh
 * CommandRegistry, and each test first adds bodies with their argument names, then invokes. Bodies
 * can be added only for table names, once each, with one name per parameter.
 */
#include "dispatch/invoke_handler.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <thread>

#include <nlohmann/json.hpp>

#include "dispatch/command_table.hpp"
#include "platform/runtime.hpp"
#include "support/bare_app.hpp"
#include "support/log_capture.hpp"

namespace brelto::dispatch {
namespace {

using Json = nlohmann::ordered_json;


// taken is false when invoke_handler declines the call; reply starts as a failure so an untaken
// call never reads as a success; replied_on is the thread that ran the reply callback.
struct Outcome {
  bool taken = false;
  Result<std::string> reply = fail("no reply");
  std::thread::id replied_on;
};

class InvokeHandlerTest : public ::testing::Test {
 protected:
  // For a taken call it waits for the reply and records its value and thread; an untaken call
  // returns at once with the failure default.
  Outcome invoke(const std::string& name, Json payload, bool bytes = false) {
    std::promise<std::pair<Result<std::string>, std::thread::id>> replied;
    auto future = replied.get_future();
    platform::CommandCall call;
    call.name = name;
    call.payload = std::make_shared<const Json>(std::move(payload));
    call.bytes_payload = bytes;
    call.window_label = "main";
    // A second reply fails the expectation with a clear message before set_value, which throws on
    // a promise already satisfied.
    auto once = std::make_shared<std::atomic<int>>(0);
    call.reply = [&replied, once](Result<std::string> reply) {
      EXPECT_EQ(once->fetch_add(1), 0) << "replied twice";
      replied.set_value({std::move(reply), std::this_thread::get_id()});
    };
    Outcome outcome;
    outcome.taken = dispatch::invoke_handler(registry_, app_, call);
    if (outcome.taken) {
      EXPECT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
      auto [reply, thread] = future.get();
      outcome.reply = std::move(reply);
      outcome.replied_on = thread;
    }
    return outcome;
  }

  // Each test gets its own app and registry, so bodies added in one test are absent from the next.
  test_support::BareApp app_{{}, platform::Runtime::Options{2, 4}};
  dispatch::CommandRegistry registry_;
};

TEST_F(InvokeHandlerTest, UnknownOrUnbuiltCommandsAreLeftToTheFramework) {
  registry_.add("get_log_status", {}, [] { return 1; });
  // Only names with a registered body are taken; the rest return false and are left for the
  // framework to answer.
  EXPECT_FALSE(invoke("no_such_command", Json::object()).taken);
  // In the table, but this build has no body for it.
  EXPECT_FALSE(invoke("git_pull", Json::object()).taken);
  EXPECT_TRUE(invoke("get_log_status", Json::object()).taken);
}

TEST_F(InvokeHandlerTest, ArgumentErrorsUseTheFrameworkTexts) {
  std::atomic<int> ran{0};
  // Argument names are listed in parameter order and each case breaks one, so the message names
  // the first key that fails and the value's type, with null shown as unit value.
  registry_.add("apply_log_settings", {"enabled", "level"}, [&](bool, std::string) {
    ++ran;
    return true;
  });
  registry_.add("write_frontend_log", {"level", "message", "target"},
                [&](std::string, std::string, std::optional<std::string>) { ++ran; });
  struct Case {
    std::string name;
    Json payload;
    bool bytes;
    std::string error;
  } cases[] = {
      {"apply_log_settings", Json::object(), false,
       "invalid args `enabled` for command `apply_log_settings`: command apply_log_settings missing required key "
       "enabled"},
      {"apply_log_settings", Json{{"enabled", "yes"}, {"level", "x"}}, false,
       "invalid args `enabled` for command `apply_log_settings`: invalid type: string \"yes\", expected a boolean"},
      {"apply_log_settings", Json{{"enabled", true}, {"level", 3}}, false,
       "invalid args `level` for command `apply_log_settings`: invalid type: integer `3`, expected a string"},
      {"apply_log_settings", Json{{"enabled", nullptr}, {"level", "x"}}, false,
       "invalid args `enabled` for command `apply_log_settings`: invalid type: unit value, expected a boolean"},
      {"apply_log_settings", Json(nullptr), true,
       "invalid args `enabled` for command `apply_log_settings`: command apply_log_settings expected a value for key "
       "enabled but the IPC call used a bytes payload"},
      // A task command is still started as a task; the error comes from it.
      {"write_frontend_log", Json{{"level", "info"}}, false,
       "invalid args `message` for command `write_frontend_log`: command write_frontend_log missing required key "
       "message"},
  };
  // Every case is still taken and answered with an error; the bytes case fails on its first key
  // because a bytes payload carries no named values.
  for (const auto& c : cases) {
    Outcome outcome = invoke(c.name, c.payload, c.bytes);
    ASSERT_TRUE(outcome.taken);
    ASSERT_FALSE(outcome.reply) << c.payload.dump();
    EXPECT_EQ(outcome.reply.error(), c.error);
  }
  EXPECT_EQ(ran.load(), 0) << "no body runs when an argument fails";
}

TEST_F(InvokeHandlerTest, OptionalArgumentsAndExtraKeys) {
  registry_.add("write_frontend_log", {"level", "message", "target"},
                [](std::string level, std::string message, std::optional<std::string> target) {
                  // target is optional, so a null and an absent key both give nullopt, and an
                  // unknown key such as extra is ignored; the reply is the return value as JSON
                  // text, hence the quotes.
                  return level + "|" + message + "|" + target.value_or("<none>");
                });
  EXPECT_EQ(*invoke("write_frontend_log", Json{{"level", "info"}, {"message", "m"}, {"target", nullptr}}).reply,
            "\"info|m|<none>\"");
  EXPECT_EQ(*invoke("write_frontend_log", Json{{"level", "info"}, {"message", "m"}, {"extra", 1}}).reply,
            "\"info|m|<none>\"");
  EXPECT_EQ(*invoke("write_frontend_log", Json{{"level", "info"}, {"message", "m"}, {"target", "t"}}).reply,
            "\"info|m|t\"");
}

// Sync bodies run on the calling thread; Task and BlockingTask bodies run on other threads, here
// distinct from each other. A void body replies null and a failed Status passes its text through.
TEST_F(InvokeHandlerTest, RunsEachModeWhereTheTableSays) {
  std::thread::id sync_thread, task_thread, blocking_thread;
  registry_.add("get_log_status", {}, [&] { sync_thread = std::this_thread::get_id(); });
  registry_.add("write_frontend_log", {}, [&] { task_thread = std::this_thread::get_id(); });
  registry_.add("reload_vault", {}, [&]() -> Status {
    blocking_thread = std::this_thread::get_id();
    return fail("the vault is gone");
  });
  EXPECT_EQ(*invoke("get_log_status", Json::object()).reply, "null");
  EXPECT_EQ(sync_thread, std::this_thread::get_id());
  EXPECT_EQ(*invoke("write_frontend_log", Json::object()).reply, "null");
  EXPECT_NE(task_thread, std::this_thread::get_id());
  Outcome blocking = invoke("reload_vault", Json::object());
  EXPECT_EQ(blocking.reply.error(), "the vault is gone");
  EXPECT_NE(blocking_thread, std::this_thread::get_id());
  EXPECT_NE(blocking_thread, task_thread);
}

TEST_F(InvokeHandlerTest, AnExceptionInABodyBecomesTheReplyError) {
  registry_.add("get_log_status", {}, []() -> int { throw std::runtime_error("boom"); });
  registry_.add("write_frontend_log", {}, []() -> int { throw std::runtime_error("bang"); });
  // A sync body's exception names the command in its error, while a task body's is prefixed Task
  // failed; both carry task panicked and the message.
  EXPECT_EQ(invoke("get_log_status", Json::object()).reply.error(),
            "Command get_log_status failed: task panicked: boom");
  EXPECT_EQ(invoke("write_frontend_log", Json::object()).reply.error(), "Task failed: task panicked: bang");
}

// The blocking pool's guard is given once, here: work that throws is the
// failure of the command's blocking job, logged under the command's name;
// an error or a value of the work passes unchanged.
TEST_F(InvokeHandlerTest, BlockingWorkThatThrowsIsTheFailureOfItsJob) {
  struct Case {
    const char* command;
    std::string panic_error;
  };
  // Each command has its own panic text: eight share Task panicked, while the search, rename,
  // image and clipboard ones have their own prefixes.
  const Case cases[] = {
      {"list_vault", "Task panicked: boom"},
      {"list_vault_tree", "Task panicked: boom"},
      {"list_vault_files", "Task panicked: boom"},
      {"list_vault_folders", "Task panicked: boom"},
      {"read_vault_snapshot", "Task panicked: boom"},
      {"reload_vault", "Task panicked: boom"},
      {"save_note_content", "Task panicked: boom"},
      {"batch_delete_notes_async", "Task panicked: boom"},
      {"search_vault", "Search task failed: boom"},
      {"detect_renames", "Rename detection task panicked: boom"},
      {"download_remote_image_to_vault", "Remote image task failed: boom"},
      {"read_text_from_clipboard", "Native clipboard task failed: boom"},
      {"copy_text_to_clipboard", "Native clipboard task failed: boom"},
  };
  for (const auto& c : cases) {
    // Confirms that each case really is a blocking command before the blocking path is tested.
    ASSERT_EQ(dispatch::find_command(c.command)->mode, dispatch::RunMode::BlockingTask) << c.command;
    // One body serves all thirteen commands: work picks a throw, a failed result or the value 3.
    registry_.add(c.command, {"work"}, [](std::string work) -> Result<int> {
      if (work == "throw") throw std::runtime_error("boom");
      if (work == "fail") return fail("Not a directory: /x");
      return 3;
    });
  }
  for (const auto& c : cases) {
    // A capture per command, so the single runtime log line, the command name plus panicked and
    // the message, is checked on its own.
    test_support::ScopedLogCapture log;
    EXPECT_EQ(invoke(c.command, Json{{"work", "throw"}}).reply.error(), c.panic_error);
    EXPECT_EQ(log.messages("brelto_platform::runtime"),
              std::vector<std::string>{std::string(c.command) + " panicked: boom"});
    EXPECT_EQ(invoke(c.command, Json{{"work", "fail"}}).reply.error(), "Not a directory: /x");
    // An error result and a value pass through unchanged, the value 3 serialized as the JSON text
    // 3.
    EXPECT_EQ(*invoke(c.command, Json{{"work", "value"}}).reply, "3");
  }
}

// add checks at registration time: a name absent from the table, a second body for one name, and
// one argument name for a two-parameter body all throw logic_error.
TEST(CommandRegistry, RefusesBodiesOutsideTheTable) {
  dispatch::CommandRegistry registry;
  EXPECT_THROW(registry.add("not_a_command", {}, [] {}), std::logic_error);
  registry.add("get_log_status", {}, [] {});
  EXPECT_THROW(registry.add("get_log_status", {}, [] {}), std::logic_error);
  EXPECT_THROW(registry.add("apply_log_settings", {"enabled"}, [](bool, std::string) {}), std::logic_error);
}

}  // namespace
}  // namespace brelto::dispatch
