/*
 * Tests how a config file path is found across config roots: first the folder named by the
 * config-home variable, then $HOME/.config, each with the namespace folder below it.
 * resolve_app_config_file gives the write target and resolve_app_config_read_paths the file to
 * read, while select_config_root picks the root for the chosen namespace. A ScopedEnvironment
 * built from a FakeEnvironment supplies the variables and home folder for each test. The tests
 * expect reads to follow the write target unless only another root already has the file, and both
 * resolvers to fall back to the first root when none is writable.
 */
#include "app_config/resolve.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app_config/config_roots.hpp"
#include "support/fake_environment.hpp"
#include "support/temp_folder.hpp"

namespace brelto::app_config {
namespace {

namespace fs = std::filesystem;
using test_support::FakeEnvironment;
using test_support::TempFolder;
using test_support::write_text_file;

constexpr const char* kFile = "settings.json";

// Two roots: a config home under the temp folder, then $HOME/.config.
class TwoRoots : public ::testing::Test {
 protected:
  TempFolder tmp{"brelto-app-config"};
  fs::path preferred = tmp.path() / "xdg";
  fs::path platform = tmp.path() / "home" / ".config";
  // Members initialise in declaration order, so both root paths exist before the environment is
  // built from them; the scope stays in place for the whole test.
  ScopedEnvironment scope{FakeEnvironment{{{kConfigHomeVariable, preferred.string()}}, tmp.path() / "home"}.make()};

  // Expected locations of the file below each root's namespace folder.
  fs::path in_preferred() const { return preferred / "com.brelto.app" / kFile; }
  fs::path in_platform() const { return platform / "com.brelto.app" / kFile; }
};

TEST(ResolveOneRoot, ReadAndWriteUnderTheHomeConfigFolder) {
  TempFolder tmp{"brelto-app-config"};
  // With no config-home variable, $HOME/.config is the only root.
  ScopedEnvironment scope(FakeEnvironment{{}, tmp.path()}.make());
  const fs::path expected = tmp.path() / ".config" / "com.brelto.app" / kFile;

  const auto read = resolve_app_config_read_paths(kFile);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, expected);
  EXPECT_EQ(resolve_app_config_file(kFile).value(), expected);

  // Resolving created root/namespace (0700 at every new level) and left no probe behind.
  for (const fs::path& folder : {tmp.path() / ".config", expected.parent_path()}) {
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
    EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
  }
  // The probe made while checking writability is gone, so the namespace folder is empty.
  EXPECT_TRUE(test_support::names_in(expected.parent_path()).empty());
}

TEST_F(TwoRoots, NewFileIsWrittenAndReadUnderThePreferredRoot) {
  // Neither root has the file, so both resolvers pick the preferred root because it can be
  // written.
  EXPECT_EQ(resolve_app_config_file(kFile).value(), in_preferred());
  EXPECT_EQ(resolve_app_config_read_paths(kFile).value(), in_preferred());
}

TEST_F(TwoRoots, ReadPathPrefersTheWriteTarget) {
  write_text_file(in_preferred(), "{}");
  write_text_file(in_platform(), "{}");
  EXPECT_EQ(resolve_app_config_read_paths(kFile).value(), in_preferred());
}

TEST_F(TwoRoots, FileOnlyUnderThePlatformRootIsReadFromThereUntilWritten) {
  write_text_file(in_platform(), "{}");
  // Writing goes to the preferred root, yet reads keep the only existing copy under the platform
  // root until a write creates the preferred one.
  EXPECT_EQ(resolve_app_config_file(kFile).value(), in_preferred());
  EXPECT_EQ(resolve_app_config_read_paths(kFile).value(), in_platform());
}

TEST_F(TwoRoots, UnwritableCandidateMovesTheWriteTarget) {
  // Root may write to a read-only file, so there the candidate is a folder,
  // which cannot be opened for writing by anyone.
  if (::geteuid() == 0) {
    fs::create_directories(in_preferred());
  } else {
    write_text_file(in_preferred(), "{}");
    fs::permissions(in_preferred(), fs::perms::owner_read);
  }
  // The candidate fails the write check, so the write target moves on to the next root.
  EXPECT_EQ(resolve_app_config_file(kFile).value(), in_platform());
  // The platform root has no such file yet: read the preferred one.
  EXPECT_EQ(resolve_app_config_read_paths(kFile).value(), in_preferred());

  write_text_file(in_platform(), "{}");
  // Once the write target holds the file, reads follow it.
  EXPECT_EQ(resolve_app_config_read_paths(kFile).value(), in_platform());
}

TEST(ResolveNoWritableRoot, BothResolversFallBackToTheFirstRoot) {
  TempFolder tmp{"brelto-app-config"};
  // Roots that are plain files: nothing can be created below them.
  write_text_file(tmp.path() / "xdg", "{}");
  write_text_file(tmp.path() / "home" / ".config", "{}");
  ScopedEnvironment scope(
      FakeEnvironment{{{kConfigHomeVariable, (tmp.path() / "xdg").string()}}, tmp.path() / "home"}.make());
  const fs::path first = tmp.path() / "xdg" / "com.brelto.app" / kFile;
  // No root can take a folder, yet both resolvers still return a path under the first root instead
  // of failing.
  EXPECT_EQ(resolve_app_config_file(kFile).value(), first);
  EXPECT_EQ(resolve_app_config_read_paths(kFile).value(), first);
}

TEST(SelectConfigRoot, UsesTheDevelopmentNamespaceWhenAsked) {
  TempFolder tmp{"brelto-app-config"};
  // Blanks around the namespace value are ignored.
  ScopedEnvironment scope(FakeEnvironment{{{kNamespaceVariable, " com.brelto.app.dev "}}, tmp.path()}.make());
  const std::vector<fs::path> roots{tmp.path() / "a", tmp.path() / "b"};
  EXPECT_EQ(select_config_root(roots, "vaults.json"), tmp.path() / "a" / "com.brelto.app.dev" / "vaults.json");
  EXPECT_TRUE(fs::is_directory(tmp.path() / "a" / "com.brelto.app.dev"));
  // Selection stops at the first usable root, so the second is never created.
  EXPECT_FALSE(fs::exists(tmp.path() / "b"));
}

}  // namespace
}  // namespace brelto::app_config
