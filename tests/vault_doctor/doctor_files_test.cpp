// The doctor's shared pieces: the doctor root and its place outside the
// vault, the content fingerprint, the three time forms, and the two ways
// the doctor writes a file.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "note_file/note_write.hpp"
#include "repair_test_support.hpp"
#include "support/bare_app.hpp"
#include "support/temp_folder.hpp"
#include "vault_doctor/durable.hpp"
#include "vault_doctor/fingerprint.hpp"
#include "vault_doctor/paths.hpp"
#include "vault_doctor/time_forms.hpp"

namespace brelto::vault_doctor {
namespace {

namespace fs = std::filesystem;
using test_support::read_text_file;
using test_support::TempFolder;
using test_support::names_in;
using test_support::write_text_file;

TEST(ContentFingerprint, IsFnv1a64InSixteenHexDigits) {
  EXPECT_EQ(content_fingerprint_text(""), "cbf29ce484222325");
  EXPECT_EQ(content_fingerprint_text("abc"), "e71fa2190541574b");
  EXPECT_EQ(content_fingerprint_text(std::string("a\0b", 3)), fingerprint_text(content_fingerprint(std::string("a\0b", 3))));
  EXPECT_NE(content_fingerprint_text(std::string("a\0b", 3)), content_fingerprint_text("ab"));
  EXPECT_EQ(fingerprint_text(0x1f), "000000000000001f");
}

TEST(TimeForms, RecordTimeWritesTheFewestFractionDigitsThatHoldTheTime) {
  using namespace std::chrono;
  const SystemTime second = sys_days{year{2025} / 3 / 4} + hours(5) + minutes(6) + seconds(7);
  struct Case {
    nanoseconds past_the_second;
    const char* expected;
  };
  for (const Case c : {Case{0ns, "2025-03-04T05:06:07+00:00"}, Case{5ms, "2025-03-04T05:06:07.005+00:00"},
                       Case{123456us, "2025-03-04T05:06:07.123456+00:00"},
                       Case{123456700ns, "2025-03-04T05:06:07.123456700+00:00"},
                       Case{1ns, "2025-03-04T05:06:07.000000001+00:00"}}) {
    EXPECT_EQ(record_time_text(second + duration_cast<system_clock::duration>(c.past_the_second)), c.expected);
  }
}

TEST(TimeForms, DayFileAndCopyStampAreUtcAndTruncateMilliseconds) {
  using namespace std::chrono;
  const SystemTime at = sys_days{year{2025} / 3 / 4} + hours(5) + minutes(6) + seconds(7) + microseconds(123999);
  EXPECT_EQ(copy_stamp_text(at), "20250304T050607123Z");
  EXPECT_EQ(day_file_text(at), "2025-03-04");
  const SystemTime last_instant = sys_days{year{2024} / 12 / 31} + hours(23) + minutes(59) + seconds(59) + milliseconds(999);
  EXPECT_EQ(day_file_text(last_instant), "2024-12-31");
  EXPECT_EQ(copy_stamp_text(last_instant), "20241231T235959999Z");
}

TEST(DoctorRoot, SetupRecordsTheAppDataFolderOnce) {
  test_support::ScopedLogCapture log;
  const auto before = doctor_data_root();
  init_doctor_root(test_support::BareApp(platform::KnownFolders{.app_data = fs::path("/data/first")}));
  init_doctor_root(test_support::BareApp(platform::KnownFolders{.app_data = fs::path("/data/second")}));
  EXPECT_EQ(doctor_data_root(), before.value_or("/data/first"));

  init_doctor_root(test_support::BareApp());
  EXPECT_EQ(doctor_data_root(), before.value_or("/data/first"));
  EXPECT_EQ(log.messages("brelto_lib::vault_doctor::runtime"),
            std::vector<std::string>{"[doctor] no app data dir: unknown path"});
}

TEST(DoctorRoot, LiesOutsideTheVaultOnlyWhenNotEqualToOrBelowIt) {
  TempFolder tmp;
  fs::create_directories(tmp / "vault" / "sub");
  fs::create_directories(tmp / "vault2");
  fs::create_directory_symlink(tmp / "vault", tmp / "vault-link");
  struct Case {
    fs::path doctor_root;
    fs::path vault_root;
    bool refused;
  };
  const std::vector<Case> cases = {
      {tmp / "vault", tmp / "vault", true},
      {tmp / "vault" / "sub", tmp / "vault", true},
      // Not created yet: still compared in the vault's canonical form.
      {tmp / "vault" / "app-data" / "com.brelto.app", tmp / "vault", true},
      {tmp / "vault" / "sub" / ".." / "x", tmp / "vault", true},
      {tmp / "vault-link" / "sub", tmp / "vault", true},
      {tmp / "vault-link" / "app-data", tmp / "vault", true},
      {tmp / "vault" / "app-data", tmp / "vault-link", true},
      {tmp / "vault" / "sub", tmp / "vault-link", true},
      {tmp / "vault2", tmp / "vault", false},
      {tmp / "vault" / ".." / "elsewhere", tmp / "vault", false},
      {tmp.path(), tmp / "vault", false},
  };
  for (const auto& c : cases) {
    const bool refused = !check_doctor_root_outside_vault(c.doctor_root, c.vault_root);
    EXPECT_EQ(refused, c.refused) << c.doctor_root << " in " << c.vault_root;
  }
}

TEST(DoctorRoot, TheRefusalNamesBothPathsInTheFormCompared) {
  TempFolder tmp;
  fs::create_directories(tmp / "vault");
  fs::create_directory_symlink(tmp / "vault", tmp / "vault-link");
  const auto real = fs::canonical(tmp / "vault");
  auto refused = check_doctor_root_outside_vault(tmp / "vault-link" / "data", tmp / "vault");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "refusing to keep doctor data (" + (real / "data").string() + ") inside the vault (" +
                                 real.string() + ")");
}

TEST(WriteFileDurably, ReplacesTheWholeContentAndCreatesMissingFolders) {
  TempFolder tmp;
  const auto existing = tmp / "file.json";
  write_text_file(existing, "a much longer old content");
  ASSERT_TRUE(write_file_durably(existing, "new"));
  EXPECT_EQ(read_text_file(existing), "new");

  const auto nested = tmp / "a" / "b" / "c.json";
  ASSERT_TRUE(write_file_durably(nested, std::string("\0\xff", 2)));
  EXPECT_EQ(read_text_file(nested), std::string("\0\xff", 2));
}

TEST(WriteFileDurably, NamesTheFolderItCouldNotCreate) {
  TempFolder tmp;
  write_text_file(tmp / "blocker", "a file");
  auto written = write_file_durably(tmp / "blocker" / "x" / "y.json", "z");
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().starts_with("Failed to create " + (tmp / "blocker" / "x").string() + ": "))
      << written.error();
}

TEST(WriteNewFileDurably, NeverOpensAFileThatExists) {
  TempFolder tmp;
  const auto file = tmp / "copy.md";
  auto first = write_new_file_durably(file, "first");
  ASSERT_TRUE(first);
  EXPECT_TRUE(*first);
  auto second = write_new_file_durably(file, "second");
  ASSERT_TRUE(second);
  EXPECT_FALSE(*second);
  EXPECT_EQ(read_text_file(file), "first");
}

TEST(ReplaceFileViaTemp, ReplacesTheTargetAndKeepsItsMode) {
  TempFolder tmp;
  const auto note = tmp / "note.md";
  write_text_file(note, "old text");
  fs::permissions(note, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(replace_file_via_temp(note, "new text"));
  EXPECT_EQ(read_text_file(note), "new text");
  EXPECT_EQ(fs::status(note).permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"note.md"});
}

// The editor's save and the doctor's repair follow a link by one rule: the
// bytes land in the file at the end of the chain and every link stays.
TEST(OneLinkRule, TheEditorsSaveAndTheDoctorsRepairFollowLinksAlike) {
  struct Writer {
    const char* name;
    std::function<bool(const fs::path&, std::string_view)> write;
  };
  const std::vector<Writer> writers = {
      {"editor's save", [](const fs::path& path, std::string_view bytes) {
         return note_file::save_note_checked(path, bytes).has_value();
       }},
      {"doctor's repair", [](const fs::path& path, std::string_view bytes) {
         return replace_file_via_temp(path, bytes).has_value();
       }},
  };
  struct Case {
    const char* name;
    // Links made as (link, what it points at), in order.
    std::vector<std::pair<std::string, std::string>> links;
    // The file that gets the bytes.
    std::string lands_in;
  };
  const std::vector<Case> cases = {
      {"absolute link", {{"link.md", "@/real/note.md"}}, "real/note.md"},
      {"relative link", {{"link.md", "real/note.md"}}, "real/note.md"},
      {"chain of links", {{"middle.md", "real/note.md"}, {"link.md", "middle.md"}}, "real/note.md"},
      {"dangling link", {{"link.md", "real/missing.md"}}, "real/missing.md"},
  };
  for (const auto& writer : writers) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(writer.name) + ": " + c.name);
      TempFolder tmp;
      write_text_file(tmp / "real" / "note.md", "old");
      for (const auto& [link, to] : c.links) {
        fs::create_symlink(to.starts_with("@") ? tmp.path() / to.substr(2) : fs::path(to), tmp / link);
      }
      ASSERT_TRUE(writer.write(tmp / "link.md", "new"));
      for (const auto& link : c.links) EXPECT_TRUE(fs::is_symlink(tmp / link.first)) << link.first;
      EXPECT_EQ(read_text_file(tmp / c.lands_in), "new");
    }
  }
}

TEST(ReplaceFileViaTemp, AStepRefusedBeforeTheRenameLeavesTheTargetAlone) {
  TempFolder tmp;
  const auto note = tmp / "note.md";
  write_text_file(note, "original");
  int calls = 0;
  auto replaced = replace_file_via_temp(note, "candidate", [&]() -> Status {
    ++calls;
    // The temporary file is complete by now.
    for (const auto& name : names_in(tmp.path())) {
      if (name != "note.md") {
        EXPECT_TRUE(name.starts_with(".note.md.") && name.ends_with(".tmp")) << name;
        EXPECT_EQ(read_text_file(tmp / name), "candidate");
      }
    }
    return fail("the note changed since the plan");
  });
  ASSERT_FALSE(replaced);
  EXPECT_EQ(replaced.error(), "the note changed since the plan");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(read_text_file(note), "original");
  EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"note.md"});
}

TEST(ReplaceFileViaTemp, FailuresNameTheTarget) {
  TempFolder tmp;
  auto no_parent = replace_file_via_temp("/", "x");
  ASSERT_FALSE(no_parent);
  EXPECT_EQ(no_parent.error(), "/ has no parent directory");

  const auto in_missing_folder = tmp / "missing" / "note.md";
  auto no_folder = replace_file_via_temp(in_missing_folder, "x");
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error(),
            "Failed to create temp file next to " + in_missing_folder.string() + ": No such file or directory");

  fs::create_directories(tmp / "folder-in-the-way");
  auto over_folder = replace_file_via_temp(tmp / "folder-in-the-way", "x");
  ASSERT_FALSE(over_folder);
  EXPECT_TRUE(over_folder.error().starts_with("Failed to replace " + (tmp / "folder-in-the-way").string() + ": "))
      << over_folder.error();
  EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"folder-in-the-way"});
}

}  // namespace
}  // namespace brelto::vault_doctor
