// pick_vault_folder with a dialog host of the test's own, through the real
// dispatcher: the folder dialog it asks for, the three endings, and a task
// worker left free while the dialog is open.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

// An application whose folder dialogs stay open until the test answers
// them from a thread of its own, with one task worker. It shows no
// open-file dialog.
class FolderDialogApp final : public test_support::BareApp, public platform::DialogHost {
 public:
  // The runtime options give the single task worker that OpenDialogsHoldNoWorker depends on.
  FolderDialogApp() : BareApp({}, platform::Runtime::Options{1, 4}) {}
  // The runtime stops in the destructor body, before dialogs_ is destroyed, so no worker still
  // runs a command that reaches the held dialogs.
  ~FolderDialogApp() override { runtime().shutdown(); }

  // Open-file dialogs are answered at once with a default answer; only folder dialogs are held.
  void show_open_file(platform::OpenFileDialog, platform::OpenFileCallback done) override {
    done(platform::OpenFileAnswer{});
  }
  // The callback is kept until answer() is called, so the command's reply stays pending until
  // then.
  void show_pick_folder(platform::PickFolderDialog dialog, platform::OpenFileCallback done) override {
    dialogs_.show(std::move(dialog), std::move(done));
  }
  void answer(platform::OpenFileAnswer answer) { dialogs_.answer(std::move(answer)); }
  bool wait_open(std::size_t count) { return dialogs_.wait_open(count); }
  std::vector<platform::PickFolderDialog> shown() { return dialogs_.shown(); }

 private:
  test_support::HeldDialogs<platform::PickFolderDialog> dialogs_;
};

class PickVaultFolder : public ::testing::Test {
 protected:
  PickVaultFolder() { register_page_commands(registry_); }

  // Returns a future, because the reply only arrives after the test answers the dialog the command
  // opens.
  std::future<Result<std::string>> call(json::Value args = json::Value::object()) {
    return test_support::invoke_command(registry_, app_, "pick_vault_folder", std::move(args));
  }

  dispatch::CommandRegistry registry_;
  // app_ is declared after registry_, so it is destroyed first and its runtime stops while the
  // registry is still alive.
  FolderDialogApp app_;
};

TEST_F(PickVaultFolder, AnswersTheChosenFolderNullOrTheCancelledError) {
  struct Case {
    platform::OpenFileAnswer answer;
    Result<std::string> reply;
  };
  // A byte that is not valid UTF-8 comes back as U+FFFD (EF BF BD). A cancelled dialog replies
  // null. A dialog that ends with no answer gives the cancelled error.
  const Case cases[] = {
      {{platform::DialogEnd::Chosen, "/home/u/My Vault"}, std::string("\"/home/u/My Vault\"")},
      {{platform::DialogEnd::Chosen, "/home/u/b\xff" "d"}, std::string("\"/home/u/b\xEF\xBF\xBD" "d\"")},
      {{platform::DialogEnd::Cancelled, {}}, std::string("null")},
      {{platform::DialogEnd::NeverAnswered, {}}, fail("Folder dialog was cancelled")},
  };
  // Each pass opens one dialog and answers it before waiting, so every case gets its own dialog.
  for (const auto& c : cases) {
    auto reply = call();
    app_.answer(c.answer);
    ASSERT_EQ(reply.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(reply.get(), c.reply) << c.answer.path;
  }
  // Every case opened exactly one dialog, each with the same title and no starting folder.
  ASSERT_EQ(app_.shown().size(), std::size(cases));
  for (const auto& dialog : app_.shown()) {
    EXPECT_EQ(dialog.title, "Choose a folder for the new vault");
    EXPECT_FALSE(dialog.starting_folder);
  }
}

TEST_F(PickVaultFolder, OpenDialogsHoldNoWorker) {
  auto first = call();
  auto second = call();
  // With one worker, the second dialog can only open while the first is still open if waiting for
  // an answer does not hold the worker.
  EXPECT_TRUE(app_.wait_open(2)) << "the second command waited for the first dialog";
  // Answers go to the dialogs in the order they opened: the first gets "/a", the second is
  // cancelled.
  app_.answer({platform::DialogEnd::Chosen, "/a"});
  app_.answer({platform::DialogEnd::Cancelled, {}});
  ASSERT_EQ(first.wait_for(10s), std::future_status::ready);
  ASSERT_EQ(second.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(first.get(), std::string("\"/a\""));
  EXPECT_EQ(second.get(), std::string("null"));
}

TEST(PickVaultFolderWithoutDialogs, NoDialogHostIsTheCancelledError) {
  dispatch::CommandRegistry registry;
  register_page_commands(registry);
  // A registry run without a dialog host answers the same error as a dialog that ended with no
  // answer.
  EXPECT_EQ(test_support::run_command(registry, "pick_vault_folder", json::Value::object()),
            fail("Folder dialog was cancelled"));
}

}  // namespace
}  // namespace brelto::commands
