// pick_git_executable through the real executable: the page's side of the
// channel sees the open-file dialog and answers it like a user.

#include <gtest/gtest.h>

#include <string>

#include "support/host_session.hpp"

namespace brelto::e2e {
namespace {

using test_support::HostSession;
using test_support::Json;
using test_support::Sandbox;

// sandbox_ must be declared before host_, because members are built in declaration order and host_
// is built from sandbox_.
class GitExecutableE2e : public ::testing::Test {
 protected:
  // Sends the command under `id` and returns the dialog line it opened.
  Json open_dialog(int id) {
    // send is used here instead of call, because the command's reply waits for the dialog answer;
    // the first line back is the dialog request.
    host_.send(Json{{"id", id}, {"cmd", "pick_git_executable"}, {"args", Json::object()}});
    Json dialog = host_.next();
    EXPECT_EQ(dialog.value("dialog", ""), "open_file") << dialog.dump();
    return dialog;
  }

  Sandbox sandbox_;
  HostSession host_{sandbox_};
};

TEST_F(GitExecutableE2e, ChosenFileIsTheReply) {
  Json dialog = open_dialog(101);
  // No title, filters or starting folder are sent. dialogId is copied from the line itself because
  // the host chooses its value.
  EXPECT_EQ(dialog, (Json{{"dialog", "open_file"},
                          {"dialogId", dialog["dialogId"]},
                          {"title", nullptr},
                          {"filters", Json::array()},
                          {"startingFolder", nullptr}}));
  // The answer carries no id of its own; the reply comes back under the command's id, 101.
  host_.send(Json{{"dialogAnswer", dialog["dialogId"]}, {"path", "/opt/git 2/bin/git"}});
  EXPECT_EQ(host_.next(), (Json{{"id", 101}, {"ok", "/opt/git 2/bin/git"}}));
}

TEST_F(GitExecutableE2e, CancelledDialogIsNull) {
  Json dialog = open_dialog(102);
  host_.send(Json{{"dialogAnswer", dialog["dialogId"]}, {"path", nullptr}});
  EXPECT_EQ(host_.next(), (Json{{"id", 102}, {"ok", nullptr}}));
}

TEST_F(GitExecutableE2e, TwoDialogsOpenAtOnceAreAnsweredInAnyOrder) {
  Json first = open_dialog(103);
  Json second = open_dialog(104);
  // Different dialogIds let each answer reach its own command whatever the order.
  ASSERT_NE(first["dialogId"], second["dialogId"]);
  host_.send(Json{{"dialogAnswer", second["dialogId"]}, {"path", "/b/git"}});
  EXPECT_EQ(host_.next(), (Json{{"id", 104}, {"ok", "/b/git"}}));
  // Meanwhile other task commands are served.
  const Json info = host_.call("git_workspace_info", Json{{"vaultPath", "/no/such/vault"}});
  EXPECT_EQ(info["ok"]["resolutionFailure"], "invalid_vault") << info.dump();
  host_.send(Json{{"dialogAnswer", first["dialogId"]}, {"path", "/a/git"}});
  EXPECT_EQ(host_.next(), (Json{{"id", 103}, {"ok", "/a/git"}}));
}

TEST_F(GitExecutableE2e, AnswersThatFitNoOpenDialogAreRefused) {
  // An answer that carries its own id gets its error under that id, whether it fits no open dialog
  // or its path is neither text nor null.
  host_.send(Json{{"id", 7}, {"dialogAnswer", 999}, {"path", "/x"}});
  EXPECT_EQ(host_.next(), (Json{{"id", 7}, {"error", "no open dialog 999"}}));
  Json dialog = open_dialog(105);
  host_.send(Json{{"id", 8}, {"dialogAnswer", dialog["dialogId"]}, {"path", 3}});
  EXPECT_EQ(host_.next(), (Json{{"id", 8}, {"error", "a dialog answer needs a path, a text or null"}}));
  // Still open: a proper answer after the refused one is taken.
  host_.send(Json{{"dialogAnswer", dialog["dialogId"]}, {"path", nullptr}});
  EXPECT_EQ(host_.next(), (Json{{"id", 105}, {"ok", nullptr}}));
}

TEST_F(GitExecutableE2e, QuittingWithTheDialogOpenAnswersBeforeTheExit) {
  open_dialog(106);
  // Quit cancels the open dialog: command 106 gets its error before the exit line, and the process
  // still exits with 0.
  host_.send(Json{{"quit", true}});
  EXPECT_EQ(host_.next(), (Json{{"id", 106}, {"error", "File dialog was cancelled"}}));
  EXPECT_EQ(host_.next(), (Json{{"exit", 0}}));
  EXPECT_EQ(host_.wait_exit(), 0);
}

}  // namespace
}  // namespace brelto::e2e
