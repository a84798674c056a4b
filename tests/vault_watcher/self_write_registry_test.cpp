// The app's own recent writes: two seconds of memory, path keys, and
// folders that cover everything below them. The clock is moved by hand.

#include "vault_watcher/self_write_registry.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace brelto::vault_watcher {
namespace {

using namespace std::chrono_literals;

// The time point lives behind a shared_ptr, so the function handed to the registry and advance()
// read and move the same value. It starts 1000 s after the clock's zero.
struct ManualClock {
  std::shared_ptr<std::chrono::steady_clock::time_point> now =
      std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::time_point{} + 1000s);

  SelfWriteRegistry::Clock function() const {
    // The lambda captures the shared pointer by value, so it stays valid even if the ManualClock
    // is gone.
    return [now = now] { return *now; };
  }
  void advance(std::chrono::milliseconds by) const { *now += by; }
};

TEST(SelfWriteRegistry, ARecordCountsForLessThanTwoSeconds) {
  struct Case {
    std::chrono::milliseconds asked_after;
    bool expected;
  };
  // The window is half-open. A question 1999 ms after the mark still counts, while one at exactly
  // 2000 ms does not. Each question uses another spelling of the path (slashes and lower case).
  for (const Case c : {Case{0ms, true}, Case{1900ms, true}, Case{1999ms, true}, Case{2000ms, false},
                       Case{5000ms, false}}) {
    ManualClock clock;
    SelfWriteRegistry registry(clock.function());
    registry.mark("C:\\Vault\\Notes\\A.md");
    clock.advance(c.asked_after);
    EXPECT_EQ(registry.contains("c:/vault/notes/a.md"), c.expected) << c.asked_after.count() << " ms";
  }
}

TEST(SelfWriteRegistry, ARecordMadeAheadIsWithdrawnWhenTheWriteFails) {
  ManualClock clock;
  SelfWriteRegistry registry(clock.function());
  // mark_ahead records the path at once and returns a handle that withdraw can later undo.
  auto ahead = registry.mark_ahead("/vault/a.md");
  EXPECT_TRUE(registry.contains("/vault/a.md"));
  registry.withdraw(ahead);
  EXPECT_FALSE(registry.contains("/vault/a.md"));

  // An earlier record comes back with its own age.
  registry.mark("/vault/b.md");
  clock.advance(1500ms);
  ahead = registry.mark_ahead("/vault/b.md");
  // Withdrawing the ahead record brings back b's earlier record with its first time. The 1500 ms
  // already passed plus the next 600 ms makes 2100 ms, past two seconds.
  registry.withdraw(ahead);
  EXPECT_TRUE(registry.contains("/vault/b.md"));
  clock.advance(600ms);
  EXPECT_FALSE(registry.contains("/vault/b.md"));

  // A record made again after it is not withdrawn.
  ahead = registry.mark_ahead("/vault/c.md");
  clock.advance(10ms);
  // The plain mark made 10 ms later supersedes the ahead record, so withdrawing the older handle
  // leaves c recorded.
  registry.mark("/vault/c.md");
  registry.withdraw(ahead);
  EXPECT_TRUE(registry.contains("/vault/c.md"));
}

TEST(SelfWriteRegistry, RecordingAgainRestartsTheTwoSeconds) {
  ManualClock clock;
  SelfWriteRegistry registry(clock.function());
  registry.mark("/vault/a.md");
  clock.advance(1500ms);
  // This second mark restarts the window, so the record now expires at 1.5 + 2 = 3.5 s after the
  // first mark.
  registry.mark("/vault/a.md");
  clock.advance(1900ms);  // 3.4 s after the first record
  EXPECT_TRUE(registry.contains("/vault/a.md"));
  clock.advance(100ms);  // 3.5 s
  EXPECT_FALSE(registry.contains("/vault/a.md"));
}

TEST(SelfWriteRegistry, RecordsFromTheFutureStay) {
  ManualClock clock;
  SelfWriteRegistry registry(clock.function());
  registry.mark("/vault/a.md");
  // A record whose time lies after the current time still counts when the clock moves back.
  clock.advance(-10s);
  EXPECT_TRUE(registry.contains("/vault/a.md"));
}

// Paths are compared through self_write_key. A trailing separator, backslashes against slashes,
// and letter case (with the full Unicode mapping) all match. "/private/tmp" matches "/tmp". The
// verbatim prefix keeps keys apart, and a file record does not match a longer name.
TEST(SelfWriteRegistry, PathsMatchByKey) {
  struct Case {
    const char* recorded;
    const char* asked;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"/vault/notes/", "/vault/notes", true},
      {"C:\\Vault\\Été.md", "c:/vault/été.md", true},
      {"/vault/\u0130.md", "/vault/i\u0307.md", true},  // the full mapping, not the simple one
      {"/private/tmp/vault/a.md", "/tmp/vault/a.md", true},
      {"\\\\?\\C:\\Vault\\a.md", "C:\\Vault\\a.md", false},
      {"/vault/a.md", "/vault/a.md.bak", false},
  };
  for (const auto& c : cases) {
    ManualClock clock;
    SelfWriteRegistry registry(clock.function());
    registry.mark(c.recorded);
    EXPECT_EQ(registry.contains(c.asked), c.expected) << c.recorded << " / " << c.asked;
  }
}

TEST(SelfWriteRegistry, KeysAreSlashFormInFullLowerCase) {
  EXPECT_EQ(self_write_key("C:\\Vault\\Notes\\ÀÉ.md"), "c:/vault/notes/àé.md");
  EXPECT_EQ(self_write_key("/"), "/");
  // A verbatim-prefixed path keeps its prefix in the key, so it never meets the plain spelling.
  EXPECT_NE(self_write_key("\\\\?\\C:\\Vault"), self_write_key("C:\\Vault"));
}

// A tree record covers the folder itself and every path below it, judged by whole components. So
// "Old-2" and "Ol" are outside, as are the parent folder and its other files. The tree record
// expires after two seconds like a file record.
TEST(SelfWriteRegistry, AFolderRecordCoversEverythingBelowIt) {
  ManualClock clock;
  SelfWriteRegistry registry(clock.function());
  registry.mark_tree("C:\\Vault\\Old");
  for (const char* inside : {"C:\\Vault\\Old", "C:\\Vault\\Old\\a.md", "c:/vault/old/sub/b.md"}) {
    EXPECT_TRUE(registry.contains(inside)) << inside;
  }
  for (const char* outside : {"C:\\Vault\\Old-2\\a.md", "C:\\Vault\\Ol", "C:\\Vault", "C:\\Vault\\a.md"}) {
    EXPECT_FALSE(registry.contains(outside)) << outside;
  }
  clock.advance(2s);
  EXPECT_FALSE(registry.contains("C:\\Vault\\Old\\a.md"));
}

TEST(SelfWriteRegistry, AFolderRecordOfTheRootCoversEveryPath) {
  ManualClock clock;
  SelfWriteRegistry registry(clock.function());
  // The root's key is "/", and every absolute path lies below it.
  registry.mark_tree("/");
  EXPECT_TRUE(registry.contains("/vault/a.md"));
}

// A file record matches only its own key. It does not cover its parent, a sibling, or a path that
// uses it as a folder.
TEST(SelfWriteRegistry, AFileRecordCoversNeitherItsFolderNorItsSiblings) {
  ManualClock clock;
  SelfWriteRegistry registry(clock.function());
  registry.mark("C:\\Vault\\a.md");
  EXPECT_FALSE(registry.contains("C:\\Vault"));
  EXPECT_FALSE(registry.contains("C:\\Vault\\b.md"));
  EXPECT_FALSE(registry.contains("C:\\Vault\\a.md\\x"));
}

TEST(SelfWriteRegistry, EmptyTablesAnswerNo) {
  // This registry is built without a clock, and even the empty string is not found in it.
  SelfWriteRegistry registry;
  EXPECT_FALSE(registry.contains("/vault/a.md"));
  EXPECT_FALSE(registry.contains(""));
}

}  // namespace
}  // namespace brelto::vault_watcher
