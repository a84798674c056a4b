/*
 * Tests the Getting Started archive path: the archive URL built from two environment variables,
 * how cloned AGENTS.md files are judged outdated, the UTF-8 check on vault paths, and
 * import_template_archive end to end. The import tests run a loopback HTTP server whose handler
 * serves archive_ as it stands at request time, so each test sets archive_ before calling run. An
 * import downloads into the cache folder, unpacks, picks a content root and moves it to
 * vaults/Getting Started, then seeds AGENTS.md when the template brings none. expect_no_leftovers
 * then checks that the cache and vaults folders hold nothing else.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/log_capture.hpp"
#include "support/loopback_http_server.hpp"
#include "support/scoped_env_var.hpp"
#include "support/temp_folder.hpp"
#include "support/zip_builder.hpp"
#include "vault_boundary/i18n_error.hpp"
#include "vault_lifecycle/getting_started/getting_started.hpp"
#include "vault_lifecycle/guidance/agents_guidance.hpp"

namespace brelto::vault_lifecycle {
namespace {

namespace fs = std::filesystem;
using test_support::LoopbackConnection;
using test_support::LoopbackHttpServer;
using test_support::names_in;
using test_support::read_text_file;
using test_support::ScopedEnvVar;
using test_support::TempFolder;
using test_support::write_text_file;
using test_support::ZipEntry;

// Input is trimmed and trailing slashes dropped. A '.zip' ending in any case is used as is, and
// the branch is ignored. Otherwise a lowercase '.git' ending is removed and
// '/archive/refs/heads/<branch>.zip' appended, with the branch trimmed and blank meaning main.
// Nothing left after trimming or stripping gives no URL, and an unset variable gives the default.
TEST(GettingStartedArchiveUrlTest, BuildsTheArchiveUrlFromTheVariables) {
  struct Row {
    std::optional<std::string> source;
    std::optional<std::string> branch;
    std::optional<std::string> url;
  };
  const std::vector<Row> rows = {
      {std::nullopt, std::nullopt, std::string(kDefaultTemplateArchiveUrl)},
      {" https://h.example/t/Release.ZIP// ", std::nullopt, "https://h.example/t/Release.ZIP"},
      {"https://h.example/a.zip", "dev", "https://h.example/a.zip"},
      {"https://h.example/org/repo.git/", std::nullopt, "https://h.example/org/repo/archive/refs/heads/main.zip"},
      {"https://h.example/org/repo.GIT", std::nullopt, "https://h.example/org/repo.GIT/archive/refs/heads/main.zip"},
      {"https://h.example/org/repo", "  feature/x ", "https://h.example/org/repo/archive/refs/heads/feature/x.zip"},
      {"https://h.example/org/repo", "   ", "https://h.example/org/repo/archive/refs/heads/main.zip"},
      {"https://h.example/org/repo", "", "https://h.example/org/repo/archive/refs/heads/main.zip"},
      {".zip", std::nullopt, ".zip"},
      {"zip", std::nullopt, "zip/archive/refs/heads/main.zip"},
      {".git", std::nullopt, std::nullopt},
      {"a.git", std::nullopt, "a/archive/refs/heads/main.zip"},
      {"/.git", std::nullopt, std::nullopt},
      {"   ", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"///", std::nullopt, std::nullopt},
  };
  for (const auto& row : rows) {
    // Both variables are set or cleared per row and restored when the guards leave scope at the
    // end of each pass.
    ScopedEnvVar source(std::string(kGettingStartedArchiveUrlVar), row.source);
    ScopedEnvVar branch(std::string(kGettingStartedBranchVar), row.branch);
    EXPECT_EQ(getting_started_archive_url(), row.url) << row.source.value_or("<unset>");
  }
}

// A file counts as outdated when it is blank, when it contains the title line with a capital D, or
// when it holds every line of one of the two groups. Dropping any line of a group, or lower-casing
// the title line, makes it a user file that stays.
TEST(ClonedAgentsMdTest, TellsOutdatedCopiesFromCurrentAndUserFiles) {
  const std::string group_two =
      "# AGENTS.md \xE2\x80\x94 brelto Vault\nLegacy `title:` frontmatter is still read as a fallback\n"
      "brelto still understands legacy aliases such as `Is A`.\n";
  const std::string group_three =
      "- Store note type in the `type:` frontmatter field.\nTypes are regular notes with `type: Type`.\n"
      "- Create and edit type documents when the user asks for note categories or defaults.\n";
  const std::vector<std::pair<std::string, bool>> rows = {
      {"", true},
      {" \n\t", true},
      {"My notes.\nDo not add `title:` frontmatter.\nMore.", true},
      {"do not add `title:` frontmatter.", false},
      {group_two, true},
      {group_two.substr(0, group_two.rfind("brelto still")), false},
      {group_three, true},
      {group_three.substr(group_three.find('\n') + 1), false},
      {"# My own agent rules\n", false},
      {std::string(agents_md_template()), false},
  };
  for (const auto& [content, outdated] : rows) EXPECT_EQ(cloned_agents_md_is_outdated(content), outdated) << content;
}

// A path that is not valid UTF-8 is refused, and the message shows the path after lossy
// conversion, not its raw bytes.
TEST(VaultPathTextTest, RefusesAPathThatIsNotUtf8) {
  EXPECT_EQ(*vault_path_text("/tmp/Getting Started"), "/tmp/Getting Started");
  const auto refused = vault_path_text(fs::path("/tmp/bad\xFF"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Vault path '/tmp/bad\xEF\xBF\xBD' is not valid UTF-8");
}

// A loopback server that answers /template.zip with the archive, /moved
// with a redirect to it, /missing with 404 and /broken with 500.
class TemplateImportTest : public ::testing::Test {
 protected:
  // The handler reads archive_ at request time. archive_ is declared before server_ and destroyed
  // after it, so it is alive for as long as the server can answer.
  TemplateImportTest()
      : server_([this](LoopbackConnection& c) {
          const std::string& target = c.request().target;
          if (target == "/template.zip") {
            c.respond(200, {{"Content-Length", std::to_string(archive_.size())}}, archive_);
          } else if (target == "/moved") {
            c.respond(302, {{"Location", "/template.zip"}, {"Content-Length", "0"}});
          } else if (target == "/broken") {
            c.respond(500, {{"Content-Length", "5"}}, "oops!");
          } else {
            c.respond(404, {{"Content-Length", "0"}});
          }
        }) {}

  // Uses the port the server actually bound, so no test hard-codes one.
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(server_.port()) + path; }
  fs::path cache() const { return temp_ / "cache"; }
  fs::path vaults() const { return temp_ / "app/vaults"; }
  fs::path target() const { return vaults() / "Getting Started"; }
  Result<std::string> run(const std::string& path) { return import_template_archive(url(path), cache(), vaults()); }

  // Nothing of the call stays behind but the folders and the target.
  void expect_no_leftovers() {
    // The cache may be missing or empty, but no downloaded file or staging folder may remain in
    // it.
    EXPECT_TRUE(!fs::exists(cache()) || fs::is_empty(cache())) << testing::PrintToString(names_in(cache()));
    if (fs::exists(vaults())) {
      // The vaults folder may hold only the target.
      for (const auto& name : names_in(vaults())) EXPECT_EQ(name, "Getting Started");
    }
  }

  TempFolder temp_;
  std::string archive_;
  LoopbackHttpServer server_;
};

TEST_F(TemplateImportTest, UnpacksTheOneTopFolderAsTheVaultAndSeedsIt) {
  // Hidden top-level entries are ignored when picking the content root, so template-main is the
  // one top folder and its contents become the vault. The hidden entries are not copied.
  archive_ = test_support::build_zip({{"template-main/Welcome.md", "# Welcome\n", true},
                                      {"template-main/notes/Idea.md", "idea\n"},
                                      {".hidden-top", "x"},
                                      {".meta/", ""}});
  test_support::ScopedLogCapture logs;
  const auto result = run("/template.zip");
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, fs::canonical(target()).string());
  EXPECT_EQ(read_text_file(target() / "Welcome.md"), "# Welcome\n");
  EXPECT_EQ(read_text_file(target() / "notes/Idea.md"), "idea\n");
  EXPECT_FALSE(fs::exists(target() / ".hidden-top"));
  // The archive has no AGENTS.md, so the current template is seeded, and that is logged once as
  // the only record.
  EXPECT_EQ(read_text_file(target() / "AGENTS.md"), agents_md_template());
  expect_no_leftovers();
  EXPECT_EQ(server_.requests().at(0).headers.at("user-agent"), "brelto template importer");
  const test_support::LogRecord seeded{log::Level::Info, "brelto_lib::vault::config_seed",
                                       "Seeded vault AI guidance files at vault root"};
  EXPECT_EQ(logs.records(), std::vector<test_support::LogRecord>{seeded});

  // A second import finds the vault there.
  const auto again = run("/template.zip");
  // The target now holds files, so the second import is refused with the target-exists key.
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), vault_boundary::i18n_error(kArchiveTargetExistsKey));
}

// With several top-level entries, the archive root itself becomes the vault, and an AGENTS.md the
// template brings is kept, not seeded over.
TEST_F(TemplateImportTest, FollowsARedirectAndMovesTopLevelFilesAsTheVault) {
  archive_ = test_support::build_zip({{"Welcome.md", "# Welcome\n"}, {"notes/", ""}, {"AGENTS.md", "# Mine\n"}});
  const auto result = run("/moved");
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(names_in(target()), (std::vector<std::string>{"AGENTS.md", "Welcome.md", "notes"}));
  EXPECT_EQ(read_text_file(target() / "AGENTS.md"), "# Mine\n");
  expect_no_leftovers();
}

// A single top-level file is not unwrapped as a content root; the archive's top level becomes the
// vault.
TEST_F(TemplateImportTest, ASingleTopLevelFileIsNoContentRoot) {
  archive_ = test_support::build_zip({{"Welcome.md", "# Welcome\n"}});
  ASSERT_TRUE(run("/template.zip"));
  EXPECT_EQ(read_text_file(target() / "Welcome.md"), "# Welcome\n");
  expect_no_leftovers();
}

TEST_F(TemplateImportTest, AFailedDownloadLeavesNoTemporaryFileAndNoStaging) {
  // A 404 and a 500 both map to the same download-failed key. By then the cache and vaults folders
  // exist, but the target was never made.
  for (const std::string path : {"/missing", "/broken"}) {
    const auto result = run(path);
    ASSERT_FALSE(result) << path;
    EXPECT_EQ(result.error(), vault_boundary::i18n_error(kArchiveDownloadFailedKey));
    EXPECT_TRUE(fs::is_directory(cache()));
    EXPECT_TRUE(fs::is_directory(vaults()));
    EXPECT_FALSE(fs::exists(target()));
    expect_no_leftovers();
  }
  // A connection that cannot be made reports the same key as an HTTP error.
  const auto unreachable = import_template_archive("http://127.0.0.1:1/template.zip", cache(), vaults());
  ASSERT_FALSE(unreachable);
  EXPECT_EQ(unreachable.error(), vault_boundary::i18n_error(kArchiveDownloadFailedKey));
}

TEST_F(TemplateImportTest, ARefusedArchiveLeavesNoStagingAndNoTarget) {
  // An entry that climbs out with '..' refuses the whole archive and is named in the message; the
  // safe entry beside it is not kept either.
  archive_ = test_support::build_zip({{"ok.md", "fine"}, {"../escape.md", "bad"}});
  const auto result = run("/template.zip");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "The archive contains an unsafe path: ../escape.md");
  EXPECT_FALSE(fs::exists(target()));
  EXPECT_FALSE(fs::exists(vaults() / "escape.md"));
  expect_no_leftovers();

  // Bytes that are not a zip give a message with a fixed prefix followed by the reader's error.
  archive_ = "not a zip";
  const auto garbage = run("/template.zip");
  ASSERT_FALSE(garbage);
  EXPECT_EQ(garbage.error().rfind("Could not read the archive: ", 0), 0u) << garbage.error();
  expect_no_leftovers();
}

TEST_F(TemplateImportTest, AnyEntryInTheTargetStopsTheImportButAnEmptyFolderIsReplaced) {
  archive_ = test_support::build_zip({{"Welcome.md", "# Welcome\n"}});
  // Even a hidden file makes the target taken, and the check comes before any download: no request
  // reaches the server and no cache folder is made.
  write_text_file(target() / ".hidden", "mine");
  const auto result = run("/template.zip");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), vault_boundary::i18n_error(kArchiveTargetExistsKey));
  EXPECT_FALSE(fs::exists(cache()));
  EXPECT_TRUE(server_.requests().empty());

  // Once emptied, the leftover folder is replaced by the import.
  fs::remove(target() / ".hidden");
  ASSERT_TRUE(run("/template.zip"));
  EXPECT_EQ(read_text_file(target() / "Welcome.md"), "# Welcome\n");
}

TEST_F(TemplateImportTest, ATargetThatCannotTakeTheMoveIsReported) {
  archive_ = test_support::build_zip({{"Welcome.md", "# Welcome\n"}});
  fs::create_directories(vaults());
  write_text_file(target(), "");  // an empty file: nothing to list, but no folder to rename onto
  const auto result = run("/template.zip");
  ASSERT_FALSE(result);
  // The move error quotes the target and the system's reason, and the file stays as it was.
  EXPECT_EQ(result.error(), "Could not move the template into '" + target().string() + "': Not a directory");
  EXPECT_TRUE(fs::is_regular_file(target()));
  expect_no_leftovers();
}

TEST_F(TemplateImportTest, FoldersThatCannotBeCreatedAreReported) {
  // A file where the app folder belongs makes creating the vaults folder fail; the message gives
  // that path, then the system's reason.
  write_text_file(temp_ / "app", "a file where the folder goes");
  const auto result = run("/template.zip");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().rfind("Could not create '" + vaults().string() + "': ", 0), 0u) << result.error();
}

}  // namespace
}  // namespace brelto::vault_lifecycle
