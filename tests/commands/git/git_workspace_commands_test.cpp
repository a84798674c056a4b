// git_workspace_info and is_git_repo against real repositories in
// registered vaults.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "commands/command_fixture.hpp"
#include "paths/path_forms.hpp"
#include "support/temp_folder.hpp"

namespace brelto::commands::testing {
namespace {

namespace fs = std::filesystem;

class GitWorkspaceCommands : public CommandTest {
 protected:
  // Each of these helpers records a non-fatal failure and returns "" when the command fails, so
  // the caller's comparison fails too instead of dereferencing an error.
  std::string info(const std::string& vault) {
    auto reply = run("git_workspace_info", json::Value{{"vaultPath", vault}});
    EXPECT_TRUE(reply) << reply.error();
    return reply ? *reply : "";
  }
  std::string is_repo(const std::string& vault) {
    auto reply = run("is_git_repo", json::Value{{"vaultPath", vault}});
    EXPECT_TRUE(reply) << reply.error();
    return reply ? *reply : "";
  }
  static std::string quoted(const fs::path& path) { return json::Value(paths::path_to_text(path)).dump(); }
  // The reply for a vault with no repository. vaultRoot is the path as given, and failure is
  // pasted in as raw JSON (null or a quoted code).
  static std::string none(const fs::path& vault, const std::string& failure) {
    return "{\"vaultRoot\":" + quoted(vault) + ",\"gitRoot\":null,\"vaultPathspec\":null,\"gitRootRelation\":\"none\"," +
           "\"resolutionFailure\":" + failure + "}";
  }

  // No repository above the temp folder may answer for it.
  test_support::ScopedEnvVar ceiling_{"GIT_CEILING_DIRECTORIES", tmp_.path().parent_path().string()};
};

TEST_F(GitWorkspaceCommands, VaultAtTheTopOfItsRepository) {
  use(Vaults::kBoth);
  test_support::GitRepo repo(active_);
  // gitRoot is canonical while vaultRoot keeps the given form. A vault at the repository top has
  // an empty pathspec and the relation "vault".
  EXPECT_EQ(info(active_.string()), "{\"vaultRoot\":" + quoted(active_) + ",\"gitRoot\":" +
                                        quoted(fs::canonical(active_)) +
                                        ",\"vaultPathspec\":\"\",\"gitRootRelation\":\"vault\",\"resolutionFailure\":null}");
  EXPECT_EQ(is_repo(active_.string()), "true");
}

TEST_F(GitWorkspaceCommands, VaultTwoLevelsBelowTheRepositoryTop) {
  test_support::GitRepo repo(tmp_ / "repo");
  const fs::path vault = repo / "notes" / "work";
  fs::create_directories(vault);
  // The vault is registered two folders below the repository top.
  register_vaults({vault.string()}, vault.string());
  // The pathspec is the vault's path inside the repository, and the relation is "parent".
  EXPECT_EQ(info(vault.string()), "{\"vaultRoot\":" + quoted(vault) + ",\"gitRoot\":" +
                                      quoted(fs::canonical(repo.root())) +
                                      ",\"vaultPathspec\":\"notes/work\",\"gitRootRelation\":\"parent\","
                                      "\"resolutionFailure\":null}");
  EXPECT_EQ(is_repo(vault.string()), "true");
}

TEST_F(GitWorkspaceCommands, FolderOutsideAnyRepository) {
  use(Vaults::kBoth);
  // A plain folder has no repository but is a valid vault, so resolutionFailure is null.
  EXPECT_EQ(info(active_.string()), none(active_, "null"));
  EXPECT_EQ(is_repo(active_.string()), "false");
}

TEST_F(GitWorkspaceCommands, MissingFolderAndFileAreInvalidVaults) {
  use(Vaults::kBoth);
  test_support::write_text_file(active_ / "note.md", "x");
  // A file and a missing folder both get invalid_vault, and is_git_repo answers false instead of
  // failing.
  for (const fs::path& path : {active_ / "note.md", tmp_ / "missing"}) {
    EXPECT_EQ(info(path.string()), none(path, "\"invalid_vault\"")) << path;
    EXPECT_EQ(is_repo(path.string()), "false") << path;
  }
}

// Only registered vaults: any other folder, even a repository, is answered
// as no vault at all, without running git there.
TEST_F(GitWorkspaceCommands, FolderThatIsNoRegisteredVaultIsAnInvalidVault) {
  use(Vaults::kBoth);
  test_support::GitRepo repo(outside_);
  test_support::GitRepo inner(active_);
  // A repository that is not registered, the registered vault's own .git folder, and the root all
  // count as no vault.
  for (const fs::path& path : {outside_, active_ / ".git", fs::path("/")}) {
    EXPECT_EQ(info(path.string()), none(path, "\"invalid_vault\"")) << path;
    EXPECT_EQ(is_repo(path.string()), "false") << path;
  }
  // With no registered vaults, even active_ is an invalid vault.
  use(Vaults::kNone);
  EXPECT_EQ(info(active_.string()), none(active_, "\"invalid_vault\""));
  EXPECT_EQ(is_repo(active_.string()), "false");
}

TEST_F(GitWorkspaceCommands, GitThatCannotStartIsProviderUnavailable) {
  use(Vaults::kBoth);
  test_support::GitRepo repo(active_);
  // Points a custom git provider at an executable that does not exist, and PATH at a folder with
  // no git, so git cannot start. That is reported as provider_unavailable.
  config_.write("settings.json", R"({"git_provider":"custom","git_path":")" + (tmp_ / "no-git").string() + "\"}");
  test_support::ScopedEnvVar path("PATH", (tmp_ / "empty").string());
  EXPECT_EQ(info(active_.string()), none(active_, "\"provider_unavailable\""));
  EXPECT_EQ(is_repo(active_.string()), "false");
}

TEST_F(GitWorkspaceCommands, TildeIsTheHomeFolder) {
  const fs::path vault = config_.home() / "Notes";
  fs::create_directories(vault);
  register_vaults({vault.string()}, vault.string());
  test_support::GitRepo repo(vault);
  // "~" is expanded to the config home, and the reply shows the expanded path.
  const std::string reply = info("~/Notes");
  EXPECT_NE(reply.find("\"vaultRoot\":" + quoted(vault)), std::string::npos) << reply;
  EXPECT_NE(reply.find("\"gitRootRelation\":\"vault\""), std::string::npos) << reply;
  EXPECT_EQ(is_repo("~/Notes"), "true");
}

// Bad arguments fail the command itself instead of producing a "none" reply.
TEST_F(GitWorkspaceCommands, ArgumentErrorsAreTheChannelsOwn) {
  EXPECT_FALSE(run("git_workspace_info", json::Value::object()));
  EXPECT_FALSE(run("is_git_repo", json::Value{{"vaultPath", 3}}));
}

}  // namespace
}  // namespace brelto::commands::testing
