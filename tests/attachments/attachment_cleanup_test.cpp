// The clean-up of unreferenced attachments on a real vault: the outcomes of
// a requested deletion, the orphan scan with its order and age rules, and
// the sweep after notes are deleted (its candidates and what it removes).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "attachments/attachment_cleanup.hpp"
#include "attachments/attachment_refs.hpp"
#include "support/file_times.hpp"
#include "support/log_capture.hpp"
#include "support/temp_folder.hpp"
#include "support/vault_marks.hpp"
#include "vault/cache/cache_key.hpp"
#include "vault_watcher/self_write_registry.hpp"

namespace brelto::attachments {
namespace {

namespace fs = std::filesystem;
using test_support::write_text_file;
using Texts = std::vector<std::string>;
using Kind = AttachmentDeleteKind;

// Log target that log_.messages filters on, so only the sweep's own messages are compared.
constexpr std::string_view kGcTarget = "brelto_lib::vault::attachment_gc";

// Each test gets a fresh temporary folder, a vault path inside it and an active log capture. Files
// can therefore be placed next to the vault, outside it, in tmp_.
class AttachmentCleanup : public ::testing::Test {
 protected:
  // symlink_status looks at the link itself, not its target. A removed link therefore reads as
  // gone even while its target remains, and a dangling link still counts as present.
  bool exists(const std::string& relative) const { return fs::exists(fs::symlink_status(vault_ / relative)); }

  test_support::TempFolder tmp_{"brelto-attachment-cleanup"};
  fs::path vault_ = tmp_ / "vault";
  test_support::ScopedLogCapture log_;
};

TEST_F(AttachmentCleanup, DeletionOutcomesPathByPath) {
  write_text_file(vault_ / "attachments/a.png", "a");
  write_text_file(vault_ / "attachments/b.png", "b");
  write_text_file(vault_ / "attachments/c.png", "c");
  write_text_file(vault_ / "attachments/up.png", "u");
  fs::create_directories(vault_ / "attachments/2024");
  write_text_file(tmp_ / "outside/victim.png", "v");
  fs::create_symlink(tmp_ / "outside/victim.png", vault_ / "attachments/link.png");
  fs::create_directory_symlink(tmp_ / "outside", vault_ / "attachments/escape");
  write_text_file(vault_ / "notes/n.md", "![](attachments/b.png) ![](../attachments/up.png)");
  fs::create_directory_symlink(vault_ / "notes", vault_ / "attachments/notes-link");

  // The requests cover several cases. B.PNG and UP.png are referenced, because n.md names b.png
  // and "../attachments/up.png" and matching ignores case; from notes/ the "../" climbs to the
  // vault root. " attachments\\c.png\t" is trimmed and its backslash read as a separator, so it
  // deletes c.png and its outcome shows the normalised path.
  const std::vector<std::string> requests = {
      "attachments/a.png",     "attachments/B.PNG", " attachments\\c.png\t", "attachments/c.png",
      "attachments/2024",      "attachments/none.png", "attachments/UP.png", "attachments/link.png",
      "attachments/escape/victim.png", "attachments/notes-link/n.md",
  };
  // One outcome comes back per request, in request order, duplicates included.
  auto outcomes = delete_unreferenced_attachments(vault_, requests);
  ASSERT_TRUE(outcomes) << outcomes.error();
  const std::vector<AttachmentDeleteOutcome> expected = {
      {"attachments/a.png", Kind::deleted, std::nullopt},
      {"attachments/B.PNG", Kind::referenced, std::nullopt},
      {"attachments/c.png", Kind::deleted, std::nullopt},
      // Requested twice: the second finds it gone.
      {"attachments/c.png", Kind::missing, std::nullopt},
      {"attachments/2024", Kind::failed, "not a file"},
      {"attachments/none.png", Kind::missing, std::nullopt},
      {"attachments/UP.png", Kind::referenced, std::nullopt},
      // The link goes, never what it points at.
      {"attachments/link.png", Kind::deleted, std::nullopt},
      // A folder link out of the vault holds no attachment of it.
      {"attachments/escape/victim.png", Kind::failed, "Path must stay inside the active vault"},
      // Nor does one to a folder of notes inside the vault.
      {"attachments/notes-link/n.md", Kind::failed, "Path must stay inside the active vault"},
  };
  // Outcome paths are the normalised request texts, not the file's real case: "attachments/B.PNG"
  // is kept as asked.
  EXPECT_EQ(*outcomes, expected);
  EXPECT_FALSE(exists("attachments/a.png"));
  EXPECT_FALSE(exists("attachments/c.png"));
  EXPECT_FALSE(exists("attachments/link.png"));
  EXPECT_TRUE(exists("attachments/b.png"));
  EXPECT_TRUE(exists("attachments/up.png"));
  EXPECT_TRUE(fs::is_directory(vault_ / "attachments/2024"));
  // Deleting link.png left the file it pointed to intact, content and all.
  EXPECT_EQ(test_support::read_text_file(tmp_ / "outside/victim.png"), "v");
  EXPECT_TRUE(exists("notes/n.md"));
  // The watcher is told before each file goes.
  EXPECT_TRUE(vault_watcher::is_self_write(fs::absolute(vault_ / "attachments/a.png")));
  EXPECT_TRUE(vault_watcher::is_self_write(fs::absolute(vault_ / "attachments/c.png")));
  EXPECT_FALSE(vault_watcher::is_self_write(fs::absolute(vault_ / "attachments/b.png")));
  EXPECT_FALSE(vault_watcher::is_self_write(tmp_ / "outside/victim.png"));
}

TEST_F(AttachmentCleanup, APathOutsideTheRootAttachmentsFolderEndsTheCall) {
  // Each refused text fails to be a plain file path directly below the vault's root "attachments"
  // folder. The cases are the folder itself with or without a slash, empty, "." or ".." segments,
  // a trailing slash, another letter case, another folder, a leading "/", a nested attachments
  // folder and the empty string.
  for (const std::string refused : {"attachments/", "attachments", "attachments//a.png", "attachments/./a.png",
                                    "attachments/x/../a.png", "attachments/a.png/", "Attachments/a.png", "notes/b.png",
                                    "/attachments/a.png", "projects/attachments/a.png", ""}) {
    // Re-created on every pass, because the first request of each call deletes first.png.
    write_text_file(vault_ / "attachments/first.png", "f");
    write_text_file(vault_ / "attachments/a.png", "a");
    auto outcomes = delete_unreferenced_attachments(vault_, {"attachments/first.png", refused, "attachments/a.png"});
    // The whole call fails with the outside key instead of returning outcomes, although first.png
    // before it was already deleted.
    EXPECT_EQ(outcomes, decltype(outcomes)(fail(std::string(kOutsideAttachmentsKey)))) << refused;
    // What was handled before stays handled; nothing after is touched.
    EXPECT_FALSE(exists("attachments/first.png")) << refused;
    EXPECT_TRUE(exists("attachments/a.png")) << refused;
  }
}

// The caches take every ".md" file for a note: those that go are marked,
// other attachments are not, and a refused path later on changes neither.
TEST_F(AttachmentCleanup, DeletedMarkdownAttachmentsAreToldToTheCaches) {
  write_text_file(vault_ / "attachments/old.md", "x");
  write_text_file(vault_ / "attachments/kept.md", "x");
  write_text_file(vault_ / "attachments/a.png", "a");
  write_text_file(vault_ / "n.md", "[k](attachments/kept.md)");
  // Drains the marks left by writing the files, so the comparison below sees only what the
  // deletion call added.
  test_support::take_vault_marks(vault_);
  // kept.md is referenced by n.md and survives; "notes/x.md" then ends the call after old.md is
  // gone.
  auto outcomes = delete_unreferenced_attachments(
      vault_, {"attachments/a.png", "attachments/old.md", "attachments/kept.md", "notes/x.md"});
  EXPECT_EQ(outcomes, decltype(outcomes)(fail(std::string(kOutsideAttachmentsKey))));
  EXPECT_FALSE(exists("attachments/old.md"));
  // Only old.md is marked, both as a file path and as its note cache key; a.png, though deleted,
  // adds neither.
  EXPECT_EQ(test_support::take_vault_marks(vault_),
            test_support::expected_marks({vault_ / "attachments/old.md"}, {vault::cache::note_key("attachments/old.md")}));
  write_text_file(vault_ / "attachments/b.png", "b");
  // A successful call that deletes only a non-Markdown file leaves no marks at all.
  ASSERT_TRUE(delete_unreferenced_attachments(vault_, {"attachments/b.png"}));
  EXPECT_EQ(test_support::take_vault_marks(vault_), test_support::VaultMarks{});
}

TEST_F(AttachmentCleanup, AnUnreadableNoteDeletesNothing) {
  write_text_file(vault_ / "attachments/a.png", "a");
  write_text_file(vault_ / "bad.md", "\xC3(");
  // Even with no requests, or with "notes/x", which would otherwise be refused as outside, the
  // unreadable-note error wins. The reference scan therefore runs before any request is checked.
  for (const std::vector<std::string>& paths : {std::vector<std::string>{}, {"attachments/a.png"}, {"notes/x"}}) {
    auto outcomes = delete_unreferenced_attachments(vault_, paths);
    EXPECT_EQ(outcomes, decltype(outcomes)(fail(std::string(kUnreadableNoteKey))));
  }
  EXPECT_TRUE(exists("attachments/a.png"));
  // A vault folder that does not exist yields an empty outcome list rather than an error.
  auto outcomes = delete_unreferenced_attachments(tmp_ / "no-vault", {});
  EXPECT_EQ(outcomes, decltype(outcomes)(std::vector<AttachmentDeleteOutcome>{}));
}

class OrphanScan : public AttachmentCleanup {
 protected:
  // A fixed "now", and files dated relative to it.
  static constexpr std::int64_t kNow = 1'700'000'000;
  // The scan is given this fixed time, so every age below is exact whatever the real clock says.
  static std::chrono::system_clock::time_point now() { return std::chrono::system_clock::from_time_t(kNow); }

  // Writes size bytes, so size_bytes equals size. It then sets the modification time to modified
  // seconds plus nanoseconds.
  void file(const std::string& relative, std::size_t size, std::int64_t modified, long nanoseconds = 0) {
    write_text_file(vault_ / relative, std::string(size, 'x'));
    ASSERT_TRUE(test_support::set_modified(vault_ / relative, modified, nanoseconds));
  }
};

TEST_F(OrphanScan, LargestFirstThenByPathWithTotals) {
  file("attachments/small.png", 10, kNow - 100'000);
  file("attachments/b.png", 30, kNow - 100'000);
  file("attachments/a.png", 30, kNow - 100'000);
  file("attachments/ab.png", 30, kNow - 100'000);
  file("attachments/Z.png", 30, kNow - 100'000);
  file("projects/attachments/deep.png", 5, kNow - 100'000);
  // kept.png is protected by "../attachments/KEPT.png" in notes/n.md: the "../" reaches the root,
  // and the case differs.
  file("attachments/kept.png", 99, kNow - 100'000);
  file("notes/not-an-attachment.png", 77, kNow - 100'000);
  write_text_file(vault_ / "notes/n.md", "![](../attachments/KEPT.png)");
  // A note in a dot folder is still a note, so notes_scanned counts it with notes/n.md, making 2.
  write_text_file(vault_ / ".trash/old.md", "x");
  // Given the same old date as the rest, so its age is not what keeps it in the list.
  write_text_file(vault_ / "attachments/inside.md", "x");
  ASSERT_TRUE(test_support::set_modified(vault_ / "attachments/inside.md", kNow - 100'000));
  fs::create_symlink(vault_ / "attachments/a.png", vault_ / "attachments/link.png");

  // Every file is 100000 s old, past the default minimum that std::nullopt applies, so nothing is
  // skipped as young.
  auto report = scan_orphan_attachment_files(vault_, std::nullopt, now());
  ASSERT_TRUE(report) << report.error();
  Texts paths;
  std::vector<std::uint64_t> sizes;
  for (const auto& orphan : report->orphans) {
    paths.push_back(orphan.path);
    sizes.push_back(orphan.size_bytes);
    // modified_ms is the modification time in milliseconds: whole seconds times 1000 here, since
    // no nanoseconds were set.
    EXPECT_EQ(orphan.modified_ms, (kNow - 100'000) * 1000) << orphan.path;
  }
  // Referenced files, files outside attachments folders and links are no
  // orphans; a Markdown file in an attachments folder is one.
  EXPECT_EQ(paths, (Texts{"attachments/Z.png", "attachments/a.png", "attachments/ab.png", "attachments/b.png",
                          "attachments/small.png", "projects/attachments/deep.png", "attachments/inside.md"}));
  // Largest first: the four 30-byte files, ordered by path bytes so "Z" (uppercase) precedes "a",
  // then 10, then deep.png's 5, then inside.md's single "x".
  EXPECT_EQ(sizes, (std::vector<std::uint64_t>{30, 30, 30, 30, 10, 5, 1}));
  // The total is 120 + 10 + 1 + 5 = 136 bytes, covering orphans only; the 99-byte kept.png and the
  // 77-byte file outside attachments folders are not counted.
  EXPECT_EQ(report->bytes_total, 30u * 4 + 10 + 1 + 5);
  EXPECT_EQ(report->notes_scanned, 2u);
  EXPECT_EQ(report->skipped_young, 0u);
}

TEST_F(OrphanScan, TheOrderIsBySizeThenPathBytes) {
  // Equal sizes fall back to byte order, so "B" < "a" < "ab" < "b". The smaller "c" comes last
  // even though it was given first.
  std::vector<OrphanAttachment> orphans = {{"c", 10, 0}, {"b", 30, 0}, {"a", 30, 0}, {"ab", 30, 0}, {"B", 30, 0}};
  sort_orphan_attachments(orphans);
  Texts paths;
  for (const auto& orphan : orphans) paths.push_back(orphan.path);
  EXPECT_EQ(paths, (Texts{"B", "a", "ab", "b", "c"}));
}

TEST_F(OrphanScan, AgeRules) {
  // Ages against kNow: day-old 86400 s, almost 86399.999999999 s, now 0, future -1, ancient kNow -
  // 1.5 s, epoch exactly kNow.
  file("attachments/day-old.png", 1, kNow - 86'400);
  file("attachments/almost.png", 1, kNow - 86'400, 1);
  file("attachments/now.png", 1, kNow);
  file("attachments/future.png", 1, kNow + 1);
  file("attachments/ancient.png", 1, 1, 500'000'000);
  file("attachments/epoch.png", 1, 0);
  struct Case {
    std::optional<std::uint64_t> min_age;
    Texts orphans;
    std::uint64_t young;
  };
  // All files are 1 byte, so orphans are listed by path. The kNow case keeps only epoch: ancient's
  // age of kNow - 1.5 s is short by whole seconds, and the other five count as young.
  const std::vector<Case> cases = {
      {std::nullopt, {"attachments/ancient.png", "attachments/day-old.png", "attachments/epoch.png"}, 3},
      {86'400, {"attachments/ancient.png", "attachments/day-old.png", "attachments/epoch.png"}, 3},
      // Whole seconds: 86399.999... is 86399.
      {86'399, {"attachments/almost.png", "attachments/ancient.png", "attachments/day-old.png", "attachments/epoch.png"},
       2},
      // With no minimum, only a file dated in the future is left out.
      {0,
       {"attachments/almost.png", "attachments/ancient.png", "attachments/day-old.png", "attachments/epoch.png",
        "attachments/now.png"},
       1},
      {kNow, {"attachments/epoch.png"}, 5},
  };
  for (const auto& c : cases) {
    auto report = scan_orphan_attachment_files(vault_, c.min_age, now());
    ASSERT_TRUE(report) << report.error();
    Texts paths;
    for (const auto& orphan : report->orphans) paths.push_back(orphan.path);
    // value_or(999) only labels the std::nullopt case in a failure message.
    EXPECT_EQ(paths, c.orphans) << c.min_age.value_or(999);
    EXPECT_EQ(report->skipped_young, c.young) << c.min_age.value_or(999);
    // With 1-byte files, the byte total equals the orphan count.
    EXPECT_EQ(report->bytes_total, c.orphans.size());
  }
  auto report = scan_orphan_attachment_files(vault_, 0, now());
  ASSERT_TRUE(report);
  for (const auto& orphan : report->orphans) {
    if (orphan.path == "attachments/ancient.png") {
      // The 500000000 ns are kept as 500 ms, giving 1 s + 500 ms = 1500.
      EXPECT_EQ(orphan.modified_ms, 1500);
    }
    if (orphan.path == "attachments/epoch.png") {
      EXPECT_EQ(orphan.modified_ms, 0);
    }
  }
}

TEST_F(OrphanScan, AnUnreadableNoteFailsTheScan) {
  file("attachments/a.png", 1, 0);
  write_text_file(vault_ / "n.md", "\xFF");
  auto report = scan_orphan_attachment_files(vault_, 0, now());
  // The scan fails as a whole with the unreadable-note key, rather than reporting a.png as an
  // orphan.
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error(), kUnreadableNoteKey);
}

class AttachmentSweep : public AttachmentCleanup {
 protected:
  // Turns vault-relative names into full paths, the form that collect_sweep_candidates takes for
  // notes.
  std::vector<fs::path> notes(std::initializer_list<const char*> relatives) const {
    std::vector<fs::path> paths;
    for (const char* relative : relatives) paths.push_back(vault_ / relative);
    return paths;
  }
};

TEST_F(AttachmentSweep, CandidatesAreTheAttachmentsTheNotesName) {
  for (const char* file : {"attachments/a.png", "attachments/2024/01/image.png", "attachments/2024/02/Image.PNG",
                           "projects/attachments/IMAGE.png", "notes/image.png", "attachments/other.png",
                           "attachments/b.pdf"}) {
    write_text_file(vault_ / file, "x");
  }
  // In one.md, "../attachments/A.png" climbs from notes/ to the root and matches a.png in any
  // case. The bare "image.png" matches every attachment file of that name in any case and any
  // attachments folder, but not notes/image.png. missing.png names no file and gives no candidate.
  write_text_file(vault_ / "notes/one.md", "![](../attachments/A.png) ![[image.png]] ![](../attachments/missing.png)");
  write_text_file(vault_ / "notes/two.md", "[doc](/attachments/b.pdf) ![](../attachments/a.png)");
  write_text_file(vault_ / "notes/bad.md", "![](../attachments/other.png) \xFF");

  // bad.md cannot be read, so other.png, which only it names, is no candidate. The absent gone.md
  // is skipped too. Candidates are sorted and keep each file's real case.
  EXPECT_EQ(collect_sweep_candidates(vault_, notes({"notes/two.md", "notes/one.md", "notes/bad.md", "notes/gone.md"})),
            (Texts{"attachments/2024/01/image.png", "attachments/2024/02/Image.PNG", "attachments/a.png",
                   "attachments/b.pdf", "projects/attachments/IMAGE.png"}));
  // Each note that could not be read is told, by the key.
  EXPECT_EQ(log_.messages(kGcTarget),
            (Texts{"attachment sweep skipped a note it could not read: attachments.cleanup.error.unreadable",
                   "attachment sweep skipped a note it could not read: attachments.cleanup.error.unreadable"}));
  // No notes, no candidates.
  EXPECT_TRUE(collect_sweep_candidates(vault_, {}).empty());
}

TEST_F(AttachmentSweep, OnlyWhatNoRemainingNoteReferencesGoes) {
  for (const char* file : {"attachments/only.png", "attachments/shared.png", "attachments/2024/01/image.png",
                           "attachments/2024/02/image.png", "projects/attachments/nested.png", "attachments/gone.png"}) {
    write_text_file(vault_ / file, "x");
  }
  write_text_file(vault_ / "deleted.md",
                  "![](attachments/only.png) ![](attachments/shared.png) ![[image.png]] "
                  "![](projects/attachments/nested.png) ![](attachments/gone.png)");
  write_text_file(vault_ / "keeper.md", "![](attachments/2024/02/image.png) [[shared.png]]");
  const Texts candidates = collect_sweep_candidates(vault_, notes({"deleted.md"}));
  EXPECT_EQ(candidates, (Texts{"attachments/2024/01/image.png", "attachments/2024/02/image.png", "attachments/gone.png",
                               "attachments/only.png", "attachments/shared.png", "projects/attachments/nested.png"}));
  // The deleted note is removed before the sweep, so it no longer protects anything. gone.png
  // vanishes in between, yet still counts as deleted.
  fs::remove(vault_ / "deleted.md");
  fs::remove(vault_ / "attachments/gone.png");

  auto outcome = sweep_candidate_attachments(vault_, candidates);
  ASSERT_TRUE(outcome) << outcome.error();
  // keeper.md protects 2024/02/image.png by path and shared.png by a bare
  // name no other file bears: neither is counted. The nested one stays,
  // counted as kept; the one already gone counts as deleted.
  EXPECT_EQ(*outcome, (AttachmentSweepOutcome{.deleted = 3, .kept = 1, .failed = 0, .stranded = 0}));
  EXPECT_FALSE(exists("attachments/only.png"));
  EXPECT_FALSE(exists("attachments/2024/01/image.png"));
  EXPECT_TRUE(exists("attachments/2024/02/image.png"));
  EXPECT_TRUE(exists("attachments/shared.png"));
  EXPECT_TRUE(exists("projects/attachments/nested.png"));
  // The watcher is told of a swept file just as for a requested deletion, and a clean sweep logs
  // nothing.
  EXPECT_TRUE(vault_watcher::is_self_write(fs::absolute(vault_ / "attachments/only.png")));
  EXPECT_TRUE(log_.messages(kGcTarget).empty());
}

TEST_F(AttachmentSweep, EverythingStillReferencedCountsNothing) {
  write_text_file(vault_ / "attachments/a.png", "x");
  write_text_file(vault_ / "other.md", "![](attachments/a.png)");
  // A candidate another note still names is neither deleted nor counted as kept, so every count
  // stays zero; an empty list gives zeros as well.
  EXPECT_EQ(sweep_candidate_attachments(vault_, {"attachments/a.png"}), Result<AttachmentSweepOutcome>(AttachmentSweepOutcome{}));
  EXPECT_TRUE(exists("attachments/a.png"));
  EXPECT_EQ(sweep_candidate_attachments(vault_, {}), Result<AttachmentSweepOutcome>(AttachmentSweepOutcome{}));
}

TEST_F(AttachmentSweep, AnUnreadableNoteStrandsEveryCandidate) {
  write_text_file(vault_ / "attachments/a.png", "x");
  write_text_file(vault_ / "attachments/b.png", "x");
  write_text_file(vault_ / "broken.md", "\x80");
  // One unreadable note anywhere in the vault stops the sweep: nothing is deleted and each
  // candidate is counted as stranded.
  auto outcome = sweep_candidate_attachments(vault_, {"attachments/a.png", "attachments/b.png"});
  EXPECT_EQ(outcome, Result<AttachmentSweepOutcome>(AttachmentSweepOutcome{.stranded = 2}));
  EXPECT_TRUE(exists("attachments/a.png"));
  EXPECT_TRUE(exists("attachments/b.png"));
  // The failed scan is logged once, not once per candidate.
  EXPECT_EQ(log_.messages(kGcTarget), (Texts{"attachment sweep scan failed: attachments.cleanup.error.unreadable"}));
}

TEST_F(AttachmentSweep, AFolderGivesItsMarkdownFilesAttachmentsFoldersIncluded) {
  for (const char* file : {"folder/a.md", "folder/sub/B.MD", "folder/attachments/c.md", "folder/.hidden/d.md",
                           "folder/e.txt", "folder/.md", "outside.md"}) {
    write_text_file(vault_ / file, "x");
  }
  // A link named like a note is not listed, whatever it points at.
  fs::create_symlink(vault_ / "outside.md", vault_ / "folder/link.md");
  std::vector<fs::path> found = folder_note_files(vault_ / "folder");
  // Sorted, because the walk's order is not part of what is checked.
  std::sort(found.begin(), found.end());
  // Hidden folders, attachments folders and an upper-case ".MD" all count. "e.txt", the bare ".md"
  // and the link do not.
  EXPECT_EQ(found, notes({"folder/.hidden/d.md", "folder/a.md", "folder/attachments/c.md", "folder/sub/B.MD"}));
}

}  // namespace
}  // namespace brelto::attachments
