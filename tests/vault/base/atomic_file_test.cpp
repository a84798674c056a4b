#include "base/atomic_file.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/atomic_file_testing.hpp"
#include "support/temp_folder.hpp"

namespace brelto {
namespace {

namespace fs = std::filesystem;
using test_support::read_text_file;
using test_support::write_text_file;

class AtomicFile : public ::testing::Test {
 protected:
  std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  test_support::TempFolder folder_{"brelto-atomic"};
};

TEST_F(AtomicFile, ModesOfNewAndExistingFiles) {
  ASSERT_TRUE(write_file_atomically(folder_ / "plain", "a").has_value());
  EXPECT_EQ(fs::status(folder_ / "plain").permissions(), fs::perms(0644));
  AtomicWriteOptions options;
  options.mode = fs::perms(0600);
  ASSERT_TRUE(write_file_atomically(folder_ / "private", "b", options).has_value());
  EXPECT_EQ(fs::status(folder_ / "private").permissions(), fs::perms(0600));

  ::chmod((folder_ / "plain").c_str(), 0751);
  ASSERT_TRUE(write_file_atomically(folder_ / "plain", "replaced", options).has_value());
  EXPECT_EQ(fs::status(folder_ / "plain").permissions(), fs::perms(0751));
  EXPECT_EQ(read_text_file(folder_ / "plain"), "replaced");
}

TEST_F(AtomicFile, WritesThroughAChainOfLinks) {
  fs::create_directories(folder_ / "a" / "b");
  write_text_file(folder_ / "a" / "b" / "target.md", "old");
  fs::create_symlink("b/target.md", folder_ / "a" / "hop.md");
  fs::create_symlink("a/hop.md", folder_ / "start.md");
  ASSERT_TRUE(write_file_atomically(folder_ / "start.md", "new").has_value());
  EXPECT_EQ(read_text_file(folder_ / "a" / "b" / "target.md"), "new");
  EXPECT_TRUE(fs::is_symlink(folder_ / "start.md"));
  EXPECT_TRUE(fs::is_symlink(folder_ / "a" / "hop.md"));
  EXPECT_EQ(entries(folder_ / "a" / "b"), std::vector<std::string>{"target.md"});

  // A dangling link gets its target created.
  fs::create_symlink("made.md", folder_ / "dangling.md");
  ASSERT_TRUE(write_file_atomically(folder_ / "dangling.md", "made").has_value());
  EXPECT_EQ(read_text_file(folder_ / "made.md"), "made");
}

TEST_F(AtomicFile, FailuresLeaveNoTempFile) {
  fs::create_symlink("loop2", folder_ / "loop1");
  fs::create_symlink("loop1", folder_ / "loop2");
  EXPECT_EQ(write_file_atomically(folder_ / "loop1", "x").error(), std::errc::too_many_symbolic_link_levels);
  fs::create_directory(folder_ / "dir");
  EXPECT_EQ(write_file_atomically(folder_ / "dir", "x").error(), std::errc::is_a_directory);
  EXPECT_EQ(write_file_atomically(folder_ / "none" / "f", "x").error(), std::errc::no_such_file_or_directory);
  EXPECT_EQ(write_file_atomically("", "x").error(), std::errc::no_such_file_or_directory);
  EXPECT_EQ(write_file_atomically((folder_ / "dir").string() + std::string("\0x", 2), "x").error(),
            std::errc::invalid_argument);
  {
    detail::ScopedBeforeRenameHook hook([](const fs::path&) { return std::make_error_code(std::errc::io_error); });
    EXPECT_EQ(write_file_atomically(folder_ / "f", "x").error(), std::errc::io_error);
  }
  EXPECT_EQ(entries(folder_.path()), (std::vector<std::string>{"dir", "loop1", "loop2"}));
}

TEST_F(AtomicFile, CreateOnlyNeverReplaces) {
  AtomicWriteOptions create;
  create.must_not_exist = true;
  ASSERT_TRUE(write_file_atomically(folder_ / "n", "first", create).has_value());
  EXPECT_EQ(write_file_atomically(folder_ / "n", "second", create).error(), std::errc::file_exists);
  EXPECT_EQ(read_text_file(folder_ / "n"), "first");
  EXPECT_EQ(entries(folder_.path()), std::vector<std::string>{"n"});
}

TEST_F(AtomicFile, LongNamesKeepTheTempNameWithinLimits) {
  const std::string name(250, 'n');
  ASSERT_TRUE(write_file_atomically(folder_ / name, "x").has_value());
  EXPECT_EQ(read_text_file(folder_ / name), "x");
}

TEST_F(AtomicFile, LinkChainEnd) {
  fs::create_symlink("real", folder_ / "link");
  EXPECT_EQ(end_of_link_chain(folder_ / "link").value(), folder_ / "real");
  EXPECT_EQ(end_of_link_chain(folder_ / "plain").value(), folder_ / "plain");
}

}  // namespace
}  // namespace brelto
