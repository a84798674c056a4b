// Vault creation on real folders: what a target may be, the seeds, the
// numbered neighbours of a taken default place, and app vault names.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app_config/environment.hpp"
#include "base/result.hpp"
#include "paths/path_forms.hpp"
#include "support/fake_environment.hpp"
#include "support/log_capture.hpp"
#include "support/temp_folder.hpp"
#include "vault_lifecycle/creation/creation_log.hpp"
#include "vault_lifecycle/creation/vault_creation.hpp"
#include "vault_lifecycle/guidance/agents_guidance.hpp"
#include "vault_lifecycle/guidance/vault_seeding.hpp"

namespace brelto::vault_lifecycle {
namespace {

namespace fs = std::filesystem;
using test_support::read_text_file;
using test_support::write_text_file;

// Expected refusal texts: a fixed prefix, then JSON with a translation key and an empty values
// object. The tests compare the whole string, so any change to the key or the JSON shape fails
// them.
const std::string kNotAFolder = R"(brelto:i18n-error:{"key":"vault.create.notAFolder","values":{}})";
const std::string kNotEmpty = R"(brelto:i18n-error:{"key":"vault.create.notEmpty","values":{}})";
const std::string kNameInvalid = R"(brelto:i18n-error:{"key":"mobile.appVault.nameInvalid","values":{}})";
const std::string kRootUnavailable = R"(brelto:i18n-error:{"key":"mobile.appVault.rootUnavailable","values":{}})";

// A status as one comparable text.
std::string outcome(const Status& status) { return status ? std::string("ok") : status.error(); }

// Each test gets a fresh temporary folder and captures log records while it runs.
class VaultCreation : public ::testing::Test {
 protected:
  // Both seeds, byte for byte.
  void expect_seeded(const fs::path& vault) {
    // Compares whole file contents with the current templates, so a seed that is short or holds
    // other text fails.
    EXPECT_EQ(read_text_file(vault / kAgentsMdName), agents_md_template()) << vault;
    EXPECT_EQ(read_text_file(vault / kWelcomeNoteName), welcome_note_text()) << vault;
  }

  test_support::TempFolder tmp_{"brelto-creation"};
  test_support::ScopedLogCapture log_;
};

// Each case is a target that create_vault_dir must turn into a folder holding just the two seeds,
// with one seed log line and no lifecycle log line.
TEST_F(VaultCreation, TargetsThatAreMissingOrEmptyAreCreatedAndSeeded) {
  struct Case {
    const char* what;
    fs::path target;
  };
  fs::create_directories(tmp_ / "empty");
  fs::create_directories(tmp_ / "linked-empty");
  // The link points at linked-empty, so seeding through it must land in the linked folder, which
  // is checked after the loop.
  fs::create_directory_symlink(tmp_ / "linked-empty", tmp_ / "link");
  const Case cases[] = {
      {"missing with missing parents", tmp_ / "a" / "b" / "New Vault"},
      {"missing", tmp_ / "Missing"},
      {"an empty folder", tmp_ / "empty"},
      {"a link to an empty folder", tmp_ / "link"},
  };
  for (const Case& c : cases) {
    // Drops records left by the previous case, so the log checks below see only this case's
    // messages.
    log_.take();
    EXPECT_EQ(outcome(create_vault_dir(c.target)), "ok") << c.what;
    EXPECT_TRUE(fs::is_directory(c.target)) << c.what;
    expect_seeded(c.target);
    // Exactly the two seeds: no .gitignore, no .brelto folder.
    EXPECT_EQ(test_support::names_in(c.target),
              (std::vector<std::string>{std::string(kAgentsMdName), std::string(kWelcomeNoteName)}))
        << c.what;
    // A successful seed logs exactly one line under the config-seed target. The lifecycle target
    // stays silent because both seeds were written.
    EXPECT_EQ(log_.messages(kConfigSeedLogTarget),
              std::vector<std::string>{"Seeded vault AI guidance files at vault root"})
        << c.what;
    EXPECT_TRUE(log_.messages(kLifecycleCommandsLogTarget).empty()) << c.what;
  }
  // Seeding through the link wrote the files into the folder it points at.
  expect_seeded(tmp_ / "linked-empty");
}

// Any entry makes a folder count as not empty, hidden files, desktop.ini and a .git folder
// included. Links are followed, so a link takes the verdict of what it points at.
TEST_F(VaultCreation, TargetsThatHoldAnythingOrAreNoFolderAreRefusedUntouched) {
  struct Case {
    const char* what;
    fs::path target;
    std::string error;
  };
  write_text_file(tmp_ / "hidden" / ".hidden", "x");
  write_text_file(tmp_ / "ini" / "desktop.ini", "");
  fs::create_directories(tmp_ / "git" / ".git");
  write_text_file(tmp_ / "notes" / "a.md", "# A\n");
  write_text_file(tmp_ / "file.md", "a file");
  fs::create_symlink(tmp_ / "file.md", tmp_ / "file-link");
  fs::create_directory_symlink(tmp_ / "notes", tmp_ / "notes-link");
  const Case cases[] = {
      {"only a hidden file", tmp_ / "hidden", kNotEmpty},
      {"only desktop.ini", tmp_ / "ini", kNotEmpty},
      {"only a .git folder", tmp_ / "git", kNotEmpty},
      {"a note", tmp_ / "notes", kNotEmpty},
      {"a link to a full folder", tmp_ / "notes-link", kNotEmpty},
      {"a file", tmp_ / "file.md", kNotAFolder},
      {"a link to a file", tmp_ / "file-link", kNotAFolder},
  };
  // Snapshot of the top level, so the check after the loop proves no refused call created or
  // removed anything.
  const auto before = test_support::names_in(tmp_.path());
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(create_vault_dir(c.target)), c.error) << c.what;
  }
  EXPECT_EQ(test_support::names_in(tmp_.path()), before);
  EXPECT_EQ(test_support::names_in(tmp_ / "hidden"), std::vector<std::string>{".hidden"});
  EXPECT_EQ(test_support::names_in(tmp_ / "notes"), std::vector<std::string>{"a.md"});
  EXPECT_EQ(read_text_file(tmp_ / "file.md"), "a file");
  // Refusals write no log records at all.
  EXPECT_TRUE(log_.records().empty());
}

// When the folder cannot be made, the message is a fixed prefix plus the system's own error text.
TEST_F(VaultCreation, AFolderThatCannotBeMadeIsTheSystemsError) {
  write_text_file(tmp_ / "file.md", "a file");
  // A file stands where a parent folder would go; a link leads nowhere.
  fs::create_symlink(tmp_ / "nowhere", tmp_ / "dangling");
  struct Case {
    fs::path target;
    std::string error;
  };
  const Case cases[] = {
      {tmp_ / "file.md" / "vault", "Failed to create vault directory: Not a directory"},
      {tmp_ / "dangling", "Failed to create vault directory: File exists"},
  };
  // A dangling link is an entry, so making a folder in its place fails with 'File exists', and the
  // link's target is never created.
  for (const Case& c : cases) EXPECT_EQ(outcome(create_vault_dir(c.target)), c.error) << c.target;
  EXPECT_FALSE(fs::exists(tmp_ / "nowhere"));
}

// Vault paths so long that a seed's full path passes the system's limit:
// the creation still succeeds; only the welcome note's failure is logged.
TEST_F(VaultCreation, SeedsThatCannotBeWrittenNeverFailTheCreation) {
  struct Case {
    const char* what;
    std::size_t length;  // of the vault path
    bool agents_written;
  };
  // Worked numbers with 4096 as the limit: in the first case the vault path is 4081 long, so 4081
  // + 10 = 4091 fits AGENTS.md but 4081 + 21 = 4102 does not fit the welcome note. In the second
  // case 4091 + 10 = 4101 already passes the limit for both seeds.
  const Case cases[] = {
      // "/AGENTS.md" still fits, "/welcome_to_brelto.md" does not.
      {"the welcome note", 4096 - 15, true},
      {"both seeds", 4096 - 5, false},
  };
  for (const Case& c : cases) {
    // The path grows in 200-character components, each costing 201 with its separator, until at
    // most 201 characters remain; the last component takes the rest less one for its separator.
    // Example: 250 left becomes 49 after one component, and the final name is 48 long, so every
    // single name stays short while the whole path grows long.
    fs::path vault = tmp_ / c.what;
    while (c.length - vault.native().size() > 201) vault /= std::string(200, 'v');
    vault /= std::string(c.length - vault.native().size() - 1, 'w');
    ASSERT_EQ(vault.native().size(), c.length);
    log_.take();

    // ASSERT, because after a failed creation the seed and log checks below would mean nothing.
    ASSERT_EQ(outcome(create_vault_dir(vault)), "ok") << c.what;
    EXPECT_TRUE(fs::is_directory(vault)) << c.what;
    std::error_code error;
    // The error_code overload keeps fs::exists from throwing on a path longer than the system
    // accepts.
    EXPECT_EQ(fs::exists(vault / kAgentsMdName, error), c.agents_written) << c.what;
    // The seed info line is logged only when AGENTS.md was written.
    EXPECT_EQ(log_.messages(kConfigSeedLogTarget).size(), c.agents_written ? 1u : 0u) << c.what;
    const auto records = log_.take();
    std::vector<test_support::LogRecord> warnings;
    for (const auto& record : records) {
      if (record.level == log::Level::Warn) warnings.push_back(record);
    }
    // Exactly one warning is expected, for the welcome note, under the lifecycle target. A failed
    // AGENTS.md write adds no warning of its own.
    ASSERT_EQ(warnings.size(), 1u) << c.what;
    EXPECT_EQ(warnings[0].target, kLifecycleCommandsLogTarget);
    EXPECT_TRUE(warnings[0].message.starts_with("Could not write the vault welcome note: Failed to write "))
        << warnings[0].message;
  }
}

// A dangling link and a path below a regular file both count as missing. Any entry, even a hidden
// one, makes a folder full, and a regular file is neither missing nor empty.
TEST_F(VaultCreation, MissingOrEmptyMeansNothingThereOrNoEntry) {
  write_text_file(tmp_ / "full" / ".x", "");
  fs::create_directories(tmp_ / "empty");
  write_text_file(tmp_ / "file", "");
  fs::create_symlink(tmp_ / "nowhere", tmp_ / "dangling");
  const std::pair<fs::path, bool> cases[] = {
      {tmp_ / "missing", true},      {tmp_ / "missing" / "deeper", true}, {tmp_ / "empty", true},
      {tmp_ / "dangling", true},     {tmp_ / "full", false},              {tmp_ / "file", false},
      {tmp_ / "file" / "x", true},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(is_missing_or_empty_dir(path), expected) << path;
}

// first_free_vault_path keeps the base while it is missing or empty; otherwise it tries ' 2', ' 3'
// and so on, skipping any neighbour that holds entries or is a file.
TEST_F(VaultCreation, TakenPathsGetTheFirstFreeNumberedNeighbour) {
  const fs::path base = tmp_ / "Getting Started";
  EXPECT_EQ(first_free_vault_path(base), base);  // missing
  fs::create_directories(base);
  EXPECT_EQ(first_free_vault_path(base), base);  // empty
  write_text_file(base / "n.md", "");
  EXPECT_EQ(first_free_vault_path(base), tmp_ / "Getting Started 2");
  write_text_file(tmp_ / "Getting Started 2" / "n.md", "");
  write_text_file(tmp_ / "Getting Started 3", "a file");
  fs::create_directories(tmp_ / "Getting Started 5");  // empty: taken as it is
  // 4 wins over 5 because numbers are tried in order and 4 is missing, while 3 is a file and is
  // skipped.
  EXPECT_EQ(first_free_vault_path(base), tmp_ / "Getting Started 4");
  // Fills 4 to 100, so every numbered neighbour from 2 to 100 is taken, and 5 gains a note too.
  for (int n = 4; n <= 100; ++n) write_text_file(tmp_ / ("Getting Started " + std::to_string(n)) / "n.md", "");
  // All 99 taken: the path itself, whose creation then says why.
  EXPECT_EQ(first_free_vault_path(base), base);
}

// Points the home folder at tmp_/home, so the default vault lands in its Documents folder.
// environment_ is built after the base's tmp_ and so can use it.
class DefaultVaultCreation : public VaultCreation {
 protected:
  fs::path documents() const { return tmp_ / "home" / "Documents"; }
  app_config::ScopedEnvironment environment_{test_support::FakeEnvironment{{}, tmp_ / "home"}.make()};
};

TEST_F(DefaultVaultCreation, TakesGettingStartedOrItsFirstFreeNeighbour) {
  const fs::path first = documents() / "Getting Started";
  // The reply is the created path as a string.
  EXPECT_EQ(create_default_vault(), Result<std::string>(first.string()));
  expect_seeded(first);
  // Now it holds the seeds, so the next one is numbered.
  EXPECT_EQ(create_default_vault(), Result<std::string>((documents() / "Getting Started 2").string()));
  expect_seeded(documents() / "Getting Started 2");
  // An existing empty folder is taken as it stands.
  fs::create_directories(documents() / "Getting Started 3");
  EXPECT_EQ(create_default_vault(), Result<std::string>((documents() / "Getting Started 3").string()));
}

// With the base and every neighbour up to 100 taken, creation is tried on the base, and the reply
// is the base's own refusal: notAFolder for a file, notEmpty for a full folder. No 101st name is
// tried.
TEST_F(DefaultVaultCreation, AllNeighboursTakenIsTheRefusalOfTheFirst) {
  for (int n = 2; n <= 100; ++n) write_text_file(documents() / ("Getting Started " + std::to_string(n)) / "n.md", "");
  write_text_file(documents() / "Getting Started", "a file");
  EXPECT_EQ(create_default_vault(), Result<std::string>(fail(kNotAFolder)));
  fs::remove(documents() / "Getting Started");
  write_text_file(documents() / "Getting Started" / "n.md", "");
  EXPECT_EQ(create_default_vault(), Result<std::string>(fail(kNotEmpty)));
  EXPECT_FALSE(fs::exists(documents() / "Getting Started 101"));
}

TEST_F(VaultCreation, NoDocumentsFolderIsAnError) {
  // With no home folder there is no Documents folder, and the call fails with a plain message, not
  // a keyed one.
  app_config::ScopedEnvironment no_home(test_support::FakeEnvironment{{}, std::nullopt}.make());
  EXPECT_EQ(create_default_vault(), Result<std::string>(fail("Could not determine Documents directory")));
}

// Names are trimmed of surrounding whitespace. They are refused when empty, '..', holding a
// separator, colon, tab or NUL, ending in a dot, or naming a reserved device even with an
// extension. COM0 passes while LPT9 does not.
TEST_F(VaultCreation, AppVaultNamesAreTrimmedAndChecked) {
  const fs::path vaults = tmp_ / "data" / "vaults";
  struct Case {
    std::string name;
    std::optional<std::string> created;  // none: nameInvalid
  };
  const Case cases[] = {
      {"  Notes \t", "Notes"}, {"COM0", "COM0"},       {"con.backup2", std::nullopt}, {"Work Notes", "Work Notes"},
      {"con", std::nullopt},   {"aux.txt", std::nullopt}, {"a:b", std::nullopt},      {"trailing.", std::nullopt},
      {"", std::nullopt},      {"   ", std::nullopt},      {"..", std::nullopt},       {"a/b", std::nullopt},
      {"LPT9", std::nullopt},  {std::string("a\0b", 3), std::nullopt}, {"tab\tinside", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto reply = create_app_vault(c.name, vaults);
    if (c.created) {
      EXPECT_EQ(reply, Result<std::string>((vaults / *c.created).string())) << c.name;
      expect_seeded(vaults / *c.created);
    } else {
      EXPECT_EQ(reply, Result<std::string>(fail(kNameInvalid))) << c.name;
    }
  }
  // Only accepted names left folders behind; refused names created nothing.
  EXPECT_EQ(test_support::names_in(vaults), (std::vector<std::string>{"COM0", "Notes", "Work Notes"}));
}

TEST_F(VaultCreation, AppVaultsNeedARootAndAFreeName) {
  const fs::path vaults = tmp_ / "vaults";
  // The name is checked before the root.
  EXPECT_EQ(create_app_vault("con", std::nullopt), Result<std::string>(fail(kNameInvalid)));
  // A missing root is refused only after the name has passed.
  EXPECT_EQ(create_app_vault("Notes", std::nullopt), Result<std::string>(fail(kRootUnavailable)));
  write_text_file(vaults / "Taken" / "n.md", "");
  // An existing non-empty folder under the root gets notEmpty, the same refusal create_vault_dir
  // gives.
  EXPECT_EQ(create_app_vault("Taken", vaults), Result<std::string>(fail(kNotEmpty)));
  // The reply is canonical: a vaults folder reached through a link resolves.
  fs::create_directory_symlink(vaults, tmp_ / "vaults-link");
  EXPECT_EQ(create_app_vault("Fresh", tmp_ / "vaults-link"),
            Result<std::string>(paths::canonicalize_path(vaults / "Fresh")));
}

// vault_folder_exists expands '~' against the fake home and follows links. Files, missing paths,
// dangling links, empty text and text with an embedded NUL all give false.
TEST_F(VaultCreation, ExistsMeansAFolderLinksFollowed) {
  app_config::ScopedEnvironment home(test_support::FakeEnvironment{{}, tmp_ / "home"}.make());
  fs::create_directories(tmp_ / "home" / "Vault");
  fs::create_directories(tmp_ / "empty");
  write_text_file(tmp_ / "file.md", "");
  fs::create_directory_symlink(tmp_ / "empty", tmp_ / "link");
  fs::create_symlink(tmp_ / "nowhere", tmp_ / "dangling");
  const std::pair<std::string, bool> cases[] = {
      {(tmp_ / "empty").string(), true},
      {(tmp_ / "link").string(), true},
      {"~/Vault", true},
      {"~", true},
      {(tmp_ / "file.md").string(), false},
      {(tmp_ / "missing").string(), false},
      {(tmp_ / "dangling").string(), false},
      {"", false},
      {" " + (tmp_ / "empty").string(), false},  // not trimmed
      {(tmp_ / "empty").string() + std::string(1, '\0') + "x", false},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(vault_folder_exists(path), expected) << path;
}

}  // namespace
}  // namespace brelto::vault_lifecycle
