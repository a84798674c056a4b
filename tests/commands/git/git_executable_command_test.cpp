// pick_git_executable with a dialog host of the test's own, through the
// real dispatcher: the dialog it asks for, the three endings, and a task
// worker left free while the dialog is open.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "commands/git/git_executable_command.hpp"
#include "commands/page_commands.hpp"
#include "dispatch/command_registry.hpp"
#include "json/record.hpp"
#include "platform/dialogs.hpp"
#include "platform/runtime.hpp"
#include "support/bare_app.hpp"
#include "support/held_dialogs.hpp"
#include "support/run_command.hpp"

namespace brelto::commands {
namespace {

using namespace std::chrono_literals;

// An application whose dialogs stay open until the test answers them (on a
// thread of the test, as a dialog thread would), with one task worker.
class DialogApp final : public test_support::BareApp, public platform::DialogHost {
 public:
  DialogApp() : BareApp({}, platform::Runtime::Options{1, 4}) {}
  ~DialogApp() override { runtime().shutdown(); }

  void show_open_file(platform::OpenFileDialog dialog, platform::OpenFileCallback done) override {
    dialogs_.show(std::move(dialog), std::move(done));
  }
  void answer(platform::OpenFileAnswer answer) { dialogs_.answer(std::move(answer)); }
  bool wait_open(std::size_t count) { return dialogs_.wait_open(count); }
  std::vector<platform::OpenFileDialog> shown() { return dialogs_.shown(); }

 private:
  test_support::HeldDialogs<platform::OpenFileDialog> dialogs_;
};

class PickGitExecutable : public ::testing::Test {
 protected:
  PickGitExecutable() { register_page_commands(registry_); }

  // Calls the command as the host does; the reply arrives on the future.
  std::future<Result<std::string>> call(const std::string& name, json::Value args = json::Value::object()) {
    return test_support::invoke_command(registry_, app_, name, std::move(args));
  }

  dispatch::CommandRegistry registry_;
  DialogApp app_;
};

TEST_F(PickGitExecutable, AnswersTheChosenPathNullOrTheCancelledError) {
  struct Case {
    platform::OpenFileAnswer answer;
    Result<std::string> reply;
  };
  const Case cases[] = {
      {{platform::DialogEnd::Chosen, "/opt/my git/bin/git"}, std::string("\"/opt/my git/bin/git\"")},
      {{platform::DialogEnd::Chosen, "/opt/tools/git.exe"}, std::string("\"/opt/tools/git.exe\"")},
      {{platform::DialogEnd::Chosen, "/opt/b\xff" "d/git"}, std::string("\"/opt/b\xEF\xBF\xBD" "d/git\"")},
      {{platform::DialogEnd::Cancelled, {}}, std::string("null")},
      {{platform::DialogEnd::NeverAnswered, {}}, fail("File dialog was cancelled")},
  };
  for (const auto& c : cases) {
    auto reply = call("pick_git_executable", json::Value{{"ignored", 1}});
    app_.answer(c.answer);
    ASSERT_EQ(reply.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(reply.get(), c.reply) << c.answer.path;
  }
  // Every dialog was the plain one: no title, no filter, no starting folder.
  for (const auto& dialog : app_.shown()) {
    EXPECT_FALSE(dialog.title);
    EXPECT_TRUE(dialog.filters.empty());
    EXPECT_FALSE(dialog.starting_folder);
  }
  EXPECT_EQ(app_.shown().size(), std::size(cases));
}

// With one task worker, a second command still runs while the dialog of the
// first is open: the dialog holds no worker.
TEST_F(PickGitExecutable, OpenDialogsHoldNoWorker) {
  auto first = call("pick_git_executable");
  auto second = call("pick_git_executable");
  EXPECT_TRUE(app_.wait_open(2)) << "the second command waited for the first dialog";
  app_.answer({platform::DialogEnd::Cancelled, {}});  // the first one shown
  app_.answer({platform::DialogEnd::Chosen, "/usr/bin/git"});
  ASSERT_EQ(first.wait_for(10s), std::future_status::ready);
  ASSERT_EQ(second.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(first.get(), std::string("null"));
  EXPECT_EQ(second.get(), std::string("\"/usr/bin/git\""));
}

TEST(PickGitExecutableWithoutDialogs, NoDialogHostIsTheCancelledError) {
  dispatch::CommandRegistry registry;
  register_page_commands(registry);
  EXPECT_EQ(test_support::run_command(registry, "pick_git_executable", json::Value::object()),
            fail("File dialog was cancelled"));
}

}  // namespace
}  // namespace brelto::commands
