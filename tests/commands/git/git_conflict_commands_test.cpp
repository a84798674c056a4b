// The conflict commands through their bodies: a merge stopped in the
// active vault listed, settled and committed; argument shapes; git run only
// in a registered vault.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "commands/command_fixture.hpp"
#include "support/temp_folder.hpp"
#include "support/vault_marks.hpp"

namespace brelto::commands::testing {
namespace {

namespace fs = std::filesystem;
using test_support::expected_marks;
using test_support::take_vault_marks;

class GitConflictCommands : public CommandTest {
 protected:
  GitConflictCommands() { use(Vaults::kBoth); }

  // The merge of `other` into `main` stops on a.md and B.md.
  void stop_merge() {
    for (const char* file : {"a.md", "B.md"}) repo_.write(file, "base\n");
    repo_.commit_all("base");
    repo_.git({"checkout", "-q", "-b", "other"});
    for (const char* file : {"a.md", "B.md"}) repo_.write(file, "theirs\n");
    repo_.commit_all("theirs");
    repo_.git({"checkout", "-q", "main"});
    for (const char* file : {"a.md", "B.md"}) repo_.write(file, "ours\n");
    repo_.commit_all("ours");
    ASSERT_FALSE(repo_.git_outcome({"merge", "-q", "other"}).status.success());
    (void)take_vault_marks(active_);
  }
  json::Value vault() const { return {{"vaultPath", active_.string()}}; }
  json::Value resolve(const std::string& file, const std::string& strategy) const {
    return {{"vaultPath", active_.string()}, {"file", file}, {"strategy", strategy}};
  }

  test_support::ScopedEnvVar ceiling_{"GIT_CEILING_DIRECTORIES", tmp_.path().parent_path().string()};
  test_support::GitRepo repo_{active_};
};

TEST_F(GitConflictCommands, MergeListedSettledAndCommitted) {
  ASSERT_NO_FATAL_FAILURE(stop_merge());
  EXPECT_EQ(run("get_conflict_mode", vault()), "\"merge\"");
  EXPECT_EQ(run("get_conflict_files", vault()), "[\"B.md\",\"a.md\"]");
  EXPECT_EQ(run("git_commit_conflict_resolution", vault()),
            fail("Cannot commit: 2 file(s) still have unresolved conflicts"));

  EXPECT_EQ(run("git_resolve_conflict", resolve("a.md", "ours")), "null");
  EXPECT_EQ(run("git_resolve_conflict", resolve("B.md", "theirs")), "null");
  EXPECT_EQ(test_support::read_text_file(active_ / "a.md"), "ours\n");
  EXPECT_EQ(test_support::read_text_file(active_ / "B.md"), "theirs\n");
  EXPECT_EQ(take_vault_marks(active_), expected_marks({active_ / "a.md", active_ / "B.md"}, {"a.md", "b.md"}));
  EXPECT_EQ(run("get_conflict_files", vault()), "[]");

  auto committed = run("git_commit_conflict_resolution", vault());
  ASSERT_TRUE(committed) << committed.error();
  const auto reply = json::Value::parse(*committed);
  ASSERT_TRUE(reply.is_string()) << *committed;
  EXPECT_NE(reply.get<std::string>().find("Resolve merge conflicts"), std::string::npos) << *committed;
  EXPECT_EQ(run("get_conflict_mode", vault()), "\"none\"");
}

TEST_F(GitConflictCommands, ArgumentShapesAndRefusals) {
  ASSERT_NO_FATAL_FAILURE(stop_merge());
  for (const char* key : {"vaultPath", "file", "strategy"}) {
    json::Value args = resolve("a.md", "ours");
    args.erase(key);
    auto refused = run("git_resolve_conflict", args);
    ASSERT_FALSE(refused) << key;
    EXPECT_EQ(refused.error(), dispatch::invalid_args_error(key, "git_resolve_conflict",
                                                            dispatch::missing_key_cause("git_resolve_conflict", key)));
  }
  for (const char* command : {"get_conflict_mode", "get_conflict_files", "git_commit_conflict_resolution"}) {
    auto refused = run(command, {{"vaultPath", 7}});
    ASSERT_FALSE(refused) << command;
    EXPECT_TRUE(refused.error().starts_with("invalid args `vaultPath`")) << refused.error();
  }
  EXPECT_EQ(run("git_resolve_conflict", resolve("a.md", "Ours")),
            fail("Invalid strategy 'Ours': must be 'ours' or 'theirs'"));
  EXPECT_EQ(run("git_resolve_conflict", resolve("", "ours")), fail("File path must name one file of the vault"));
  EXPECT_EQ(run("git_resolve_conflict", resolve("../a.md", "ours")), fail("File path is outside the vault"));
  EXPECT_EQ(run("get_conflict_files", vault()), "[\"B.md\",\"a.md\"]") << "nothing was settled";
}

// A repository the user never registered is neither read nor settled, and
// its mode is not reported either; a registered vault outside any work tree
// answers as the operations do.
TEST_F(GitConflictCommands, OnlyRegisteredVaults) {
  ASSERT_NO_FATAL_FAILURE(stop_merge());
  const std::string mismatch = "Vault path must match the active vault";
  const std::string stray = active_.string() + "/../active/..";
  for (const std::string& path : {outside_.string(), std::string("/"), stray}) {
    const json::Value args{{"vaultPath", path}, {"file", "a.md"}, {"strategy", "ours"}};
    EXPECT_EQ(run("get_conflict_mode", args), fail(mismatch)) << path;
    EXPECT_EQ(run("get_conflict_files", args), fail(mismatch)) << path;
    EXPECT_EQ(run("git_resolve_conflict", args), fail(mismatch)) << path;
    EXPECT_EQ(run("git_commit_conflict_resolution", args), fail(mismatch)) << path;
  }
  EXPECT_EQ(run("get_conflict_mode", {{"vaultPath", other_.string()}}), "\"none\"");
  EXPECT_EQ(run("get_conflict_files", {{"vaultPath", other_.string()}}), fail("Vault is not inside a Git work tree"));
  EXPECT_EQ(run("get_conflict_mode", {{"vaultPath", (tmp_ / "gone").string()}}), "\"none\"");
  EXPECT_EQ(run("get_conflict_files", {{"vaultPath", (tmp_ / "gone").string()}}), fail("invalid_vault"));
}

}  // namespace
}  // namespace brelto::commands::testing
