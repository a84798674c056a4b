// Quarantine copies and their manifests under the doctor root.

#include "vault_doctor/quarantine.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "vault_doctor/repair_test_support.hpp"

namespace brelto::vault_doctor {
namespace {

namespace fs = std::filesystem;
using test::fixed_time;
using test_support::read_text_file;
using test_support::write_text_file;

// A clock that gives the listed instants in turn, then the last one again.
DoctorClock clock_of(std::vector<std::chrono::system_clock::time_point> times) {
  // The list and the next index live in shared state, so every copy of the returned clock, such as
  // one passed by value into several quarantine_note calls, advances the same counter.
  auto state = std::make_shared<std::pair<std::vector<std::chrono::system_clock::time_point>, std::size_t>>(
      std::move(times), 0);
  return [state] {
    auto& [list, next] = *state;
    // The index is clamped to the last instant, so the list must hold at least one; after that,
    // each further reading repeats the last instant.
    const auto at = list[std::min(next, list.size() - 1)];
    ++next;
    return at;
  };
}

// Even empty contents get a copy file, written empty, and a manifest.
TEST(Quarantine, EmptyOriginalGetsItsCopyAndManifest) {
  test_support::TempFolder root;
  const std::vector<Span> spans = {Span{3, 603, 599, "\\", "runaway-escape"},
                                   Span{700, 1300, 599, "\\", "runaway-escape"}};
  const auto manifest = quarantine_note(root.path(), "/vault/Plan.md", "", spans, clock_of({fixed_time()}));
  ASSERT_TRUE(manifest.has_value()) << manifest.error();

  // The folder name is the content fingerprint, computed here from empty contents.
  const auto folder = root / "brelto-doctor" / "quarantine" / "cbf29ce484222325";
  EXPECT_EQ(quarantine_dir(root.path(), "cbf29ce484222325"), folder);
  // Both file names come from one clock reading, formatted as a basic UTC stamp to the millisecond
  // ending in Z; the copy gets ".orig.md" and the manifest gets ".json".
  EXPECT_EQ(manifest->copy_path, (folder / "20250304T050607123Z.orig.md").string());
  EXPECT_EQ(manifest->manifest_path, (folder / "20250304T050607123Z.json").string());
  EXPECT_EQ(read_text_file(manifest->copy_path), "");
  // Unlike the journal's nanosecond text, the manifest's created_at is given to the millisecond
  // with a "+00:00" offset. "bytes" is the size of the original, here 0.
  EXPECT_EQ(read_text_file(manifest->manifest_path),
            "{\n"
            "  \"note_path\": \"/vault/Plan.md\",\n"
            "  \"copy_path\": \"" + manifest->copy_path + "\",\n"
            "  \"manifest_path\": \"" + manifest->manifest_path + "\",\n"
            "  \"bytes\": 0,\n"
            "  \"fingerprint\": \"cbf29ce484222325\",\n"
            "  \"detected\": [\n"
            "    {\n"
            "      \"start\": 3,\n"
            "      \"end\": 603,\n"
            "      \"removed\": 599,\n"
            "      \"kept\": \"\\\\\",\n"
            "      \"reason\": \"runaway-escape\"\n"
            "    },\n"
            "    {\n"
            "      \"start\": 700,\n"
            "      \"end\": 1300,\n"
            "      \"removed\": 599,\n"
            "      \"kept\": \"\\\\\",\n"
            "      \"reason\": \"runaway-escape\"\n"
            "    }\n"
            "  ],\n"
            "  \"created_at\": \"2025-03-04T05:06:07.123+00:00\"\n"
            "}");
  // The returned manifest carries the spans unchanged as "detected".
  EXPECT_EQ(manifest->detected, spans);
}

TEST(Quarantine, ADirKeyIsCutToSixteenBytes) {
  // Only the first sixteen characters of the key name the folder; the rest is dropped.
  EXPECT_EQ(quarantine_dir("/data", "0123456789abcdef-and-more"),
            fs::path("/data/brelto-doctor/quarantine/0123456789abcdef"));
}

TEST(Quarantine, ATakenStampMovesOnToTheNextReadingWithTheAttemptNumber) {
  test_support::TempFolder root;
  // The second quarantine reads the clock again for its second attempt.
  const auto clock = clock_of({fixed_time(), fixed_time(), fixed_time(), fixed_time(1)});
  const auto first = quarantine_note(root.path(), "/vault/a.md", "same bytes", {}, clock);
  const auto second = quarantine_note(root.path(), "/vault/b.md", "same bytes", {}, clock);
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(second.has_value());
  // Same contents, so both copies land in one fingerprint folder.
  const auto folder = fs::path(first->copy_path).parent_path();
  EXPECT_EQ(fs::path(second->copy_path), folder / "20250304T050607124Z-1.orig.md");
  EXPECT_EQ(fs::path(second->manifest_path), folder / "20250304T050607124Z-1.json");
  EXPECT_EQ(read_text_file(second->copy_path), "same bytes");
}

// A stamp counts as taken when either of its two files exists; here only the manifest does.
TEST(Quarantine, AManifestWithoutItsCopyTakesTheStamp) {
  test_support::TempFolder root;
  const auto folder = quarantine_dir(root.path(), "e71fa2190541574b");
  write_text_file(folder / "20250304T050607123Z.json", "{}");
  // With a single instant the retry reads the same stamp again, so only the "-1" suffix makes the
  // name new.
  const auto manifest = quarantine_note(root.path(), "/vault/a.md", "abc", {}, clock_of({fixed_time()}));
  ASSERT_TRUE(manifest.has_value());
  EXPECT_EQ(fs::path(manifest->copy_path), folder / "20250304T050607123Z-1.orig.md");
  // The existing manifest is left untouched.
  EXPECT_EQ(read_text_file(folder / "20250304T050607123Z.json"), "{}");
}

// The folder is chosen by the contents, not by the note path.
TEST(Quarantine, ContentsDecideTheFolder) {
  test_support::TempFolder root;
  const auto a = quarantine_note(root.path(), "/vault/a.md", "abc", {});
  const auto b = quarantine_note(root.path(), "/vault/b.md", "abc", {});
  const auto c = quarantine_note(root.path(), "/vault/c.md", "other", {});
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->fingerprint, "e71fa2190541574b");
  EXPECT_EQ(fs::path(a->copy_path).parent_path().filename(), "e71fa2190541574b");
  EXPECT_EQ(fs::path(a->copy_path).parent_path(), fs::path(b->copy_path).parent_path());
  EXPECT_NE(a->copy_path, b->copy_path);
  EXPECT_NE(fs::path(a->copy_path).parent_path(), fs::path(c->copy_path).parent_path());
  EXPECT_EQ(fs::path(c->manifest_path).parent_path().filename(), c->fingerprint);
}

TEST(Quarantine, SimultaneousQuarantinesOfOneContentNeverShareACopy) {
  test_support::TempFolder root;
  // A frozen clock gives every attempt the same stamp, so uniqueness cannot come from the clock.
  const DoctorClock frozen = [] { return fixed_time(); };
  constexpr int kThreads = 6;
  constexpr int kEach = 5;
  std::vector<std::vector<std::string>> copies(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        auto manifest = quarantine_note(root.path(), "/vault/n" + std::to_string(t) + ".md", "same", {}, frozen);
        if (manifest) copies[static_cast<std::size_t>(t)].push_back(manifest->copy_path);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<std::string> distinct;
  for (const auto& list : copies) {
    EXPECT_EQ(list.size(), static_cast<std::size_t>(kEach));
    distinct.insert(list.begin(), list.end());
  }
  // 6 × 5 = 30 distinct paths means no two calls, across or within threads, ended up with the same
  // copy.
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads * kEach));
}

TEST(Quarantine, FolderThatCannotBeCreatedFails) {
  test_support::TempFolder root;
  // A file at the place of the quarantine folder makes folder creation fail.
  write_text_file(root / "brelto-doctor" / "quarantine", "a file");
  const auto manifest = quarantine_note(root.path(), "/vault/a.md", "abc", {});
  ASSERT_FALSE(manifest.has_value());
  const auto folder = quarantine_dir(root.path(), "e71fa2190541574b");
  // The error names the fingerprint folder for "abc" that could not be made.
  EXPECT_EQ(manifest.error().rfind("Failed to create quarantine dir " + folder.string() + ": ", 0), 0u)
      << manifest.error();
}

}  // namespace
}  // namespace brelto::vault_doctor
