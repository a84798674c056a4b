// The channel itself through the real executable: every reply before the
// exit line, ids echoed as sent, hostile lines (too deep, too long, log
// forging) answered without harm.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/git_repo.hpp"
#include "support/host_session.hpp"

namespace brelto::e2e {
namespace {

namespace fs = std::filesystem;
using test_support::HostSession;
using test_support::Json;
using test_support::Sandbox;
using test_support::read_text_file;
using test_support::register_vault;
using test_support::write_text_file;

// Reads output lines until the exit line (which is returned last), failing
// on anything after it.
std::vector<std::string> lines_until_exit(HostSession& host, std::chrono::milliseconds timeout) {
  std::vector<std::string> lines;
  // `next_raw` returns nothing on timeout, so the loop can also end without an exit line; callers
  // check `back()` themselves.
  while (auto line = host.next_raw(timeout)) {
    lines.push_back(*line);
    // `rfind` from position 0 only matches at the start, so this is a prefix test for the exit
    // line.
    if (line->rfind("{\"exit\":", 0) == 0) break;
  }
  return lines;
}

// Reads the host's log file as lines; callers use it after the process has exited.
std::vector<std::string> log_lines(const Sandbox& sandbox) {
  std::vector<std::string> lines;
  std::istringstream text(read_text_file(sandbox.log_dir() / "brelto.log"));
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

class ChannelE2E : public ::testing::Test {
 protected:
  // Registers with `host` a vault of `notes` committed notes inside a git
  // work tree, and makes the host's git a script that waits `seconds`
  // before it runs git.
  void slow_git_vault(HostSession& host, int notes, int seconds) {
    // The repo sits at sandbox/repo and the vault is a folder inside it, so the vault lies within
    // a git work tree.
    test_support::GitRepo repo(sandbox.root() / "repo");
    for (int i = 0; i < notes; ++i) {
      // Each note has tagged frontmatter; with 20 notes every listing reply holds 20 entries.
      write_text_file(vault / ("note-" + std::to_string(i) + ".md"), "---\ntags: [a]\n---\n# N\n");
    }
    repo.commit_all();
    // The real git's exec path, with the trailing newline (and CR) trimmed so it can be pasted
    // into the script.
    std::string exec_path = repo.git({"--exec-path"});
    while (!exec_path.empty() && (exec_path.back() == '\n' || exec_path.back() == '\r')) exec_path.pop_back();
    const fs::path slow_git = sandbox.root() / "slow-git";
    // A shell script that sleeps, then execs the real git with all its arguments unchanged.
    write_text_file(slow_git, "#!/bin/sh\nsleep " + std::to_string(seconds) + "\nexec '" + exec_path + "/git' \"$@\"\n");
    // owner_all makes the script executable; it replaces the file's other permission bits.
    fs::permissions(slow_git, fs::perms::owner_all);
    // The custom provider with this git_path makes the host run the slow script; settings are
    // saved before the vault is registered.
    const Json settings = {{"git_provider", "custom"}, {"git_path", slow_git.string()}};
    ASSERT_EQ(host.call("save_settings", Json{{"settings", settings}})["ok"], nullptr);
    register_vault(host, vault);
  }

  // Joins `count` list_vault commands with ids 1..count by newlines, with none after the last, for
  // one raw send.
  std::string list_vault_lines(int count) const {
    std::string burst;
    for (int id = 1; id <= count; ++id) {
      if (id > 1) burst += "\n";
      burst += Json{{"id", id}, {"cmd", "list_vault"}, {"args", {{"path", vault.string()}}}}.dump();
    }
    return burst;
  }

  Sandbox sandbox;
  // Relies on `sandbox` being declared, and so constructed, before this member.
  fs::path vault = sandbox.root() / "repo" / "vault";
  // Immediately invoked lambda: hermetic git variables plus a cache dir inside the sandbox.
  std::vector<std::pair<std::string, std::string>> env = [this] {
    auto variables = test_support::hermetic_git_variables();
    variables.emplace_back("brelto_cache_dir", (sandbox.root() / "cache").string());
    return variables;
  }();
};

TEST_F(ChannelE2E, EveryCommandTakenIsAnsweredOnceBeforeTheExitLine) {
  // A vault inside a git work tree, and a git that waits six seconds before
  // it runs. A listing runs git once or more, one run after the other, so
  // the replies come in waves six seconds apart, the last ones well after
  // ten seconds past the end of input, without keeping the machine busy.
  HostSession host(sandbox, env);
  slow_git_vault(host, 20, 6);

  constexpr int kCalls = 30;
  const auto sent = std::chrono::steady_clock::now();
  // All 30 commands go out in one write and stdin is closed at once, so input ends while nearly
  // all of them are still pending.
  host.send_raw(list_vault_lines(kCalls));
  host.close_stdin();

  // 60 s leaves room for several six-second waves of git runs.
  std::vector<std::string> lines = lines_until_exit(host, std::chrono::seconds(60));
  const auto took = std::chrono::steady_clock::now() - sent;
  EXPECT_EQ(host.wait_exit(std::chrono::seconds(30)), 0);
  EXPECT_FALSE(host.next_raw(std::chrono::milliseconds(200))) << "a line after the exit line";
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), R"({"exit":0})");
  std::multiset<int> answered;
  for (const std::string& text : lines) {
    Json line = Json::parse(text);
    if (!line.contains("id")) continue;
    // A multiset, so a reply sent twice for one id shows up in the counts below.
    answered.insert(line["id"].get<int>());
    EXPECT_TRUE(line.contains("ok")) << text.substr(0, 300);
    if (line.contains("ok")) {
      EXPECT_EQ(line["ok"].size(), 20u);
    }
  }
  EXPECT_EQ(answered.size(), std::size_t{kCalls});
  for (int id = 1; id <= kCalls; ++id) EXPECT_EQ(answered.count(id), 1u) << id;
  // Said, not asserted: the run only tests something when it outlasted
  // the old fixed wait.
  std::printf("the replies took %.1f s after the end of input\n", std::chrono::duration<double>(took).count());
}

TEST_F(ChannelE2E, AnExitThatWaitedInVainAnswersWithAnErrorAndEnds) {
  // A git that takes longer than the exit waits for a sign of progress.
  HostSession host(sandbox, env);
  // Forty seconds is longer than the host waits at exit for progress, so all three commands are
  // still pending when it gives up.
  slow_git_vault(host, 3, 40);

  host.send_raw(list_vault_lines(3));
  host.close_stdin();
  std::vector<std::string> lines = lines_until_exit(host, std::chrono::seconds(30));
  const auto exit_line = std::chrono::steady_clock::now();
  // The process ends with its exit line, without waiting for git.
  EXPECT_EQ(host.wait_exit(std::chrono::seconds(10)), 0);
  // Shows the process did not wait for the sleeping git after writing its exit line.
  EXPECT_LT(std::chrono::steady_clock::now() - exit_line, std::chrono::seconds(10));
  ASSERT_FALSE(lines.empty());
  // The replies may come in any order; sorting all but the last line keeps the exit line at the
  // end and makes the comparison fixed.
  std::sort(lines.begin(), lines.end() - 1);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       R"({"id":1,"error":"the application exited before the command was answered"})",
                       R"({"id":2,"error":"the application exited before the command was answered"})",
                       R"({"id":3,"error":"the application exited before the command was answered"})",
                       R"({"exit":0})"}));
}

// A large integer, 1e400, negative zero, an escaped string and an array holding an object: each
// must come back as the exact text sent.
TEST_F(ChannelE2E, IdsComeBackAsTheyWereSent) {
  HostSession host(sandbox, env);
  const std::string ids[] = {"123456789012345678901234567890", "1e400", "-0.0", R"("n\u00e9\"")", "[1,{\"a\":2}]"};
  for (const std::string& id : ids) {
    host.send_raw(R"({"id":)" + id + R"(,"cmd":"get_log_status","args":{}})");
    auto reply = host.next_raw();
    ASSERT_TRUE(reply) << id;
    // Compares the prefix: 6 bytes of {"id": plus the id text plus 6 bytes of ,"ok":.
    EXPECT_EQ(reply->substr(0, 6 + id.size() + 6), R"({"id":)" + id + R"(,"ok":)") << *reply;
  }
  host.send_raw(R"({"id":1e400,"cmd":"nothing_like_it"})");
  EXPECT_EQ(host.next_raw(), R"({"id":1e400,"error":"Command nothing_like_it not found"})");
  // A line cut off mid-object still gets its id echoed with the parse error.
  host.send_raw(R"({"id":123456789012345678901234567890,"cmd":)");
  EXPECT_EQ(host.next_raw(), R"({"id":123456789012345678901234567890,"error":"input line is not a JSON object"})");
  host.send(Json{{"quit", true}});
  EXPECT_EQ(host.wait_exit(), 0);
}

TEST_F(ChannelE2E, ALineNestedTooDeepIsRefusedAndTheHostGoesOn) {
  HostSession host(sandbox, env);
  // 50000 levels, far past the 128-level limit in the error.
  const std::string deep = std::string(50'000, '[') + std::string(50'000, ']');
  host.send_raw(R"({"id":41,"cmd":"write_frontend_log","args":{"level":"info","message":"x","target":)" + deep + "}}");
  EXPECT_EQ(host.next_raw(), R"({"id":41,"error":"input line nests deeper than 128 levels"})");
  // Unclosed and without a readable id, so the error carries a null id.
  host.send_raw(R"({"ping":)" + std::string(50'000, '{'));
  EXPECT_EQ(host.next_raw(), R"({"id":null,"error":"input line nests deeper than 128 levels"})");
  // The host keeps answering after both refusals.
  Json status = host.call("get_log_status");
  EXPECT_TRUE(status.contains("ok")) << status.dump();
  host.send(Json{{"quit", true}});
  EXPECT_EQ(host.wait_exit(), 0);
}

TEST_F(ChannelE2E, LongArgumentsAreCutInRepliesAndInTheLog) {
  HostSession host(sandbox, env);
  const std::string path = "/" + std::string(10'000'000, 'p');
  Json reply = host.call("list_vault", Json{{"path", path}});
  ASSERT_TRUE(reply.contains("error")) << reply.dump().substr(0, 300);
  const std::string error = reply["error"];
  // The error text is capped near 16 KiB plus a short marker.
  EXPECT_LE(error.size(), 16u * 1024 + 40);

  host.send_raw(R"({"id":"long","cmd":")" + path + R"("})");
  auto unknown = host.next_raw();
  ASSERT_TRUE(unknown);
  // The full error is "Command " (8 bytes) + the path (10000001) + " not found" (10). It keeps
  // 16384 bytes: "Command /" is 9, plus 16375 p's. It cuts 10000001 + 18 − 16384 = 9983635 bytes,
  // marked by a 3-byte ellipsis and the count.
  EXPECT_EQ(*unknown, R"({"id":"long","error":"Command /)" + std::string(16 * 1024 - 9, 'p') + "\xE2\x80\xA6 [cut " +
                          std::to_string(path.size() + 18 - 16 * 1024) + R"( bytes]"})");

  const std::string message(3'000'000, 'm');
  // A 3 MB message logged with the 10 MB path as its target, to check both cuts in the log file.
  EXPECT_EQ(host.call("write_frontend_log", Json{{"level", "error"}, {"message", message}, {"target", path}})["ok"],
            nullptr);
  host.send(Json{{"quit", true}});
  EXPECT_EQ(host.wait_exit(), 0);

  std::size_t longest = 0;
  bool page_line = false;
  for (const std::string& line : log_lines(sandbox)) {
    longest = std::max(longest, line.size());
    if (line.find("[ERROR][/ppp") != std::string::npos) {
      page_line = true;
      // The target is cut to 256 bytes (count path.size() − 256); then its closing bracket and the
      // message follow.
      EXPECT_NE(line.find("p\xE2\x80\xA6 [cut " + std::to_string(path.size() - 256) + " bytes]] mmm"), std::string::npos)
          << line.substr(0, 400);
      // The message is cut to 64 KiB and ends the line.
      EXPECT_TRUE(line.ends_with("m\xE2\x80\xA6 [cut " + std::to_string(message.size() - 64 * 1024) + " bytes]"))
          << line.substr(line.size() - 100);
    }
  }
  EXPECT_TRUE(page_line);
  // No log line exceeds the message cap plus the target cap plus room for the prefix and markers.
  EXPECT_LE(longest, 64u * 1024 + 256 + 200);
}

TEST_F(ChannelE2E, ThePageCannotForgeLogLines) {
  HostSession host(sandbox, env);
  // A newline followed by a fake log prefix, CR, escape and bell, NUL, DEL, a C1 control, and
  // multi-byte UTF-8 text, with a newline in the target too.
  const std::string message = "saved\n[2024-01-01][00:00:00][ERROR][brelto_lib] forged\r\x1b[2J\x07 nul:" +
                              std::string(1, '\0') + " del:\x7f c1:\xC2\x9B caf\xC3\xA9 \xE6\x97\xA5";
  EXPECT_EQ(host.call("write_frontend_log", Json{{"level", "warn"}, {"message", message}, {"target", "page\nx"}})["ok"],
            nullptr);
  host.send(Json{{"quit", true}});
  EXPECT_EQ(host.wait_exit(), 0);

  std::vector<std::string> page_lines;
  for (const std::string& line : log_lines(sandbox)) {
    if (line.find("][WARN][page") != std::string::npos) page_lines.push_back(line);
    // No line starts with the forged timestamp, so the forged text never began a line of its own.
    EXPECT_FALSE(line.starts_with("[2024-01-01][00:00:00]")) << line;
  }
  ASSERT_EQ(page_lines.size(), 1u);
  EXPECT_TRUE(page_lines[0].ends_with(
      "[WARN][page\\nx] saved\\n[2024-01-01][00:00:00][ERROR][brelto_lib] forged\\r\\u001b[2J\\u0007 nul:\\u0000 "
      "del:\\u007f c1:\\u009b caf\xC3\xA9 \xE6\x97\xA5"))
      << page_lines[0];
}

TEST_F(ChannelE2E, AWindowEventThatEndsTheApplicationIsAnsweredFirst) {
  HostSession host(sandbox, env);
  // A close request for the main window ends the application; its reply must come before the exit
  // line.
  host.send(Json{{"id", 5}, {"window_event", "close_requested"}, {"label", "main"}});
  std::vector<std::string> lines = lines_until_exit(host, std::chrono::seconds(10));
  EXPECT_EQ(host.wait_exit(), 0);
  EXPECT_FALSE(host.next_raw(std::chrono::milliseconds(100))) << "a line after the exit line";
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back(), R"({"exit":0})");
  // Exactly one reply with id 5, however many lines come first.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), R"({"id":5,"ok":null})"), 1);
}

TEST_F(ChannelE2E, StartUpSaysWhyTheBridgeDoesNotStart) {
  struct Case {
    const char* vault_list;  // nullptr: no file
    std::vector<std::string> lines;
  };
  // No vault list file, a blank active vault, and a file that does not parse; the last case logs a
  // warning before the info line.
  const Case cases[] = {
      {nullptr, {"[INFO][brelto_lib::desktop_runtime] ws-bridge not started: no active vault selected"}},
      {R"({"vaults":[],"active_vault":"   "})",
       {"[INFO][brelto_lib::desktop_runtime] ws-bridge not started: no active vault selected"}},
      {"{not json",
       {"[WARN][brelto_lib::desktop_runtime] Failed to load active vault for ws-bridge startup: Failed to parse "
        "vault list: ",
        "[INFO][brelto_lib::desktop_runtime] ws-bridge not started: no active vault selected"}},
  };
  for (const Case& c : cases) {
    // A fresh sandbox per case, so each log holds only that start's lines.
    Sandbox fresh;
    if (c.vault_list != nullptr) write_text_file(fresh.config_dir() / "vaults.json", c.vault_list);
    {
      HostSession host(fresh, env);
      // The thread runs beside the page's commands; the log says when it is done.
      for (int i = 0; i < 100; ++i) {
        if (read_text_file(fresh.log_dir() / "brelto.log").find("ws-bridge not started") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      host.send(Json{{"quit", true}});
      EXPECT_EQ(host.wait_exit(), 0);
    }
    std::vector<std::string> bridge;
    for (const std::string& line : log_lines(fresh)) {
      // Drops the first 22 characters, the bracketed date and time prefix, e.g.
      // "[2024-01-01][00:00:00]".
      if (line.find("ws-bridge") != std::string::npos) bridge.push_back(line.substr(22));
    }
    ASSERT_EQ(bridge.size(), c.lines.size()) << (c.vault_list ? c.vault_list : "no file");
    // A prefix match, since the text after "Failed to parse vault list: " is not fixed by the
    // test.
    for (std::size_t i = 0; i < bridge.size(); ++i) EXPECT_TRUE(bridge[i].starts_with(c.lines[i])) << bridge[i];
  }
}

}  // namespace
}  // namespace brelto::e2e
