/*
 * Tests probe_dir_writable, which is expected to report whether a folder can be written by
 * creating and then removing a numbered probe file, creating missing folders on the way. An
 * inotify helper records every file created in the folder while an action runs, so probe names,
 * their per-process numbering and their removal can be checked.
 */
#include "app_config/probe.hpp"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/temp_folder.hpp"

namespace brelto::app_config {
namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;
using test_support::write_text_file;

// Names of files created in `folder` while `action` runs, seen through inotify.
template <class Action>
std::vector<std::string> files_created_in(const fs::path& folder, Action action) {
  // Non-blocking, so the read loop below ends once the queued events are drained instead of
  // waiting for more.
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  EXPECT_GE(fd, 0);
  EXPECT_GE(::inotify_add_watch(fd, folder.c_str(), IN_CREATE), 0);
  // The watch exists before the action runs, so no creation it makes is missed.
  action();
  std::vector<std::string> names;
  // Aligned to inotify_event so each event header can be read in place; the outer loop reads again
  // when more events are queued than fit.
  alignas(inotify_event) char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    for (char* at = buffer; at < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      // Only named events describe an entry inside the watched folder.
      if (event->len > 0) names.emplace_back(event->name);
      // Each record is a fixed header followed by `len` bytes of padded name, so the next record
      // starts after both.
      at += sizeof(inotify_event) + event->len;
    }
  }
  ::close(fd);
  return names;
}

TEST(ProbeDirWritable, ProbesAreNumberedPerProcessAndRemoved) {
  TempFolder tmp{"brelto-app-config"};
  const auto created = files_created_in(tmp.path(), [&] {
    EXPECT_TRUE(probe_dir_writable(tmp.path()));
    EXPECT_TRUE(probe_dir_writable(tmp.path()));
  });
  ASSERT_EQ(created.size(), 2u);
  // Probe names are the prefix plus a counter; the second call's counter is one past the first's,
  // e.g. -7 then -8.
  const std::string prefix = ".brelto-write-probe-" + std::to_string(::getpid()) + "-";
  for (const std::string& name : created) ASSERT_TRUE(name.starts_with(prefix)) << name;
  const auto first = std::stoull(created[0].substr(prefix.size()));
  EXPECT_EQ(created[1], prefix + std::to_string(first + 1));
  // Both probes were removed again.
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

TEST(ProbeDirWritable, CreatesMissingFoldersPrivate) {
  TempFolder tmp{"brelto-app-config"};
  const fs::path folder = tmp.path() / "a" / "b" / "logs";
  ASSERT_TRUE(probe_dir_writable(folder));
  for (const fs::path& level : {tmp.path() / "a", tmp.path() / "a" / "b", folder}) {
    struct stat st {};
    ASSERT_EQ(::stat(level.c_str(), &st), 0) << level;
    // Each newly created level, not just the last, gets exactly 0700 with no special bits.
    EXPECT_EQ(st.st_mode & 07777, 0700u) << level;
  }
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST(ProbeDirWritable, ExistingFolderKeepsItsMode) {
  TempFolder tmp{"brelto-app-config"};
  fs::create_directory(tmp.path() / "open");
  fs::permissions(tmp.path() / "open", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  ASSERT_TRUE(probe_dir_writable(tmp.path() / "open"));
  // An existing folder keeps its 0744; the probe does not tighten it.
  EXPECT_EQ(fs::status(tmp.path() / "open").permissions(),
            fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

TEST(ProbeDirWritable, FalseWhereNoFolderCanBe) {
  TempFolder tmp{"brelto-app-config"};
  write_text_file(tmp.path() / "file", "{}");
  EXPECT_FALSE(probe_dir_writable(tmp.path() / "file"));
  // A regular file is no folder, and no folder can be created below a file either.
  EXPECT_FALSE(probe_dir_writable(tmp.path() / "file" / "below"));
}

}  // namespace
}  // namespace brelto::app_config
