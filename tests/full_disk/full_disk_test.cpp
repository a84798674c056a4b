// Saves on a disk with no room left. Each case runs in a forked child whose
// folder is small in one of two ways: a 1 MiB tmpfs mounted in a private
// mount namespace (with a user namespace of its own when not root), filled
// up to a few pages; or a file size limit (RLIMIT_FSIZE, SIGXFSZ ignored so
// a write past it fails with EFBIG). The save must fail with the system's
// own words, leave the old file as it was and leave no temp file behind.
// The child reports what it saw as one JSON object through a pipe.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "json/value.hpp"
#include "log/log.hpp"
#include "note_file/modified_stamp.hpp"
#include "note_file/note_write.hpp"
#include "settings/settings.hpp"
#include "settings/settings_store.hpp"
#include "support/log_capture.hpp"
#include "support/temp_folder.hpp"
#include "vault/cache/cache_log.hpp"
#include "vault/cache/cache_read.hpp"
#include "vault/cache/cache_write.hpp"
#include "vault/cache/vault_cache_path.hpp"

namespace brelto {
namespace {

namespace fs = std::filesystem;
using Json = json::Value;

enum class SmallDisk { Tmpfs, FileSizeLimit };

constexpr std::size_t kTmpfsBytes = 1 << 20;
// Left free on the full tmpfs: room for lock files, not for a new text.
constexpr off_t kRoomLeft = 16 * 1024;
constexpr rlim_t kFileSizeLimit = 64 * 1024;
// More than either small disk takes.
constexpr std::size_t kNewTextBytes = 256 * 1024;

std::string os_text(int err) { return std::error_code(err, std::system_category()).message(); }

// What a write on the full disk fails with.
int expected_errno(SmallDisk kind) { return kind == SmallDisk::Tmpfs ? ENOSPC : EFBIG; }

// Hex text with no long run of one character (the write tripwire would
// refuse one).
std::string filler(std::size_t size) {
  std::string text;
  char buffer[24];
  for (std::uint64_t i = 1; text.size() < size; ++i) {
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(i * 0x9e3779b97f4a7c15ULL));
    text += buffer;
    if (i % 4 == 0) text += '\n';
  }
  text.resize(size);
  return text;
}

void write_whole(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void write_proc_file(const char* file, const std::string& text) {
  const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;  // /proc/self/setgroups is missing on old kernels
  write_whole(fd, text);
  ::close(fd);
}

// In the child: a tmpfs of kTmpfsBytes on `disk`, seen by this process
// alone. Empty when mounted, else why not.
std::string mount_small_tmpfs(const fs::path& disk) {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (uid == 0) {
    if (::unshare(CLONE_NEWNS) != 0) return "unshare(CLONE_NEWNS): " + os_text(errno);
  } else {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return "unshare(CLONE_NEWUSER | CLONE_NEWNS): " + os_text(errno);
    write_proc_file("/proc/self/setgroups", "deny");
    write_proc_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
    write_proc_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
  }
  // Keeps the tmpfs from propagating to the parent's namespace.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "private mounts: " + os_text(errno);
  const std::string options = "size=" + std::to_string(kTmpfsBytes) + ",mode=0755";
  if (::mount("tmpfs", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    return "mount tmpfs: " + os_text(errno);
  }
  return {};
}

// Makes the disk full: fills the tmpfs with a file outside the folders
// under test and frees kRoomLeft of it, or caps the size of every file.
void fill_disk(SmallDisk kind, const fs::path& disk) {
  if (kind == SmallDisk::FileSizeLimit) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{kFileSizeLimit, kFileSizeLimit};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit: " + os_text(errno));
    return;
  }
  const fs::path file = disk / "filler";
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("open filler: " + os_text(errno));
  const std::string chunk(64 * 1024, 'f');
  off_t size = 0;
  for (;;) {
    const ssize_t n = ::write(fd, chunk.data(), chunk.size());
    if (n > 0) {
      size += n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    const int err = n < 0 ? errno : 0;
    if (err != ENOSPC) {
      ::close(fd);
      throw std::runtime_error("filling the disk stopped with: " + os_text(err));
    }
    break;
  }
  const int truncated = ::ftruncate(fd, std::max<off_t>(0, size - kRoomLeft));
  ::close(fd);
  if (truncated != 0) throw std::runtime_error("ftruncate filler: " + os_text(errno));
}

Json names_in(const fs::path& folder) { return Json(test_support::names_in(folder)); }

// What the child reports: "skipped" (why the small disk could not be made),
// "failure" (the case went wrong before the save), or the case's own facts.
Json run_on_small_disk(SmallDisk kind, const fs::path& disk, const std::function<Json(std::function<void()>)>& body) {
  fs::create_directories(disk);
  int fds[2];
  if (::pipe(fds) != 0) return Json{{"failure", "pipe: " + os_text(errno)}};
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return Json{{"failure", "fork: " + os_text(errno)}};
  if (pid == 0) {
    ::close(fds[0]);
    Json report;
    try {
      if (kind == SmallDisk::Tmpfs) {
        if (std::string why = mount_small_tmpfs(disk); !why.empty()) report = Json{{"skipped", why}};
      }
      if (report.is_null()) report = body([&] { fill_disk(kind, disk); });
    } catch (const std::exception& error) {
      report = Json{{"failure", error.what()}};
    }
    write_whole(fds[1], report.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    ::close(fds[1]);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return Json{{"failure", "the child ended with status " + std::to_string(status)}};
  }
  Json report = Json::parse(text, nullptr, false);
  if (report.is_discarded()) return Json{{"failure", "unreadable report: " + text}};
  return report;
}

class FullDisk : public ::testing::TestWithParam<SmallDisk> {
 protected:
  // The child's facts, or a skip or failure of the test.
  Json run(const std::function<Json(std::function<void()>)>& body) {
    Json report = run_on_small_disk(GetParam(), disk_, body);
    if (report.contains("failure")) ADD_FAILURE() << report["failure"].get<std::string>();
    return report;
  }

  std::string os_words() const { return os_text(expected_errno(GetParam())); }

  test_support::TempFolder temp_{"brelto-full-disk"};
  fs::path disk_ = temp_.path() / "disk";
};

TEST_P(FullDisk, NoteSaveFailsInTheSystemsWordsAndKeepsTheOldNote) {
  const fs::path note = disk_ / "vault" / "note.md";
  Json report = run([&](const std::function<void()>& fill) {
    const std::string old_text = "---\ntitle: Old\n---\n# Old\n\nThe text that must survive.\n";
    if (auto first = note_file::save_note_checked(note, old_text); !first) throw std::runtime_error(first.error());
    const std::string old_bytes = test_support::read_text_file(note);
    fill();
    auto saved = note_file::save_note_stamped(note, "---\ntitle: New\n---\n# New\n\n" + filler(kNewTextBytes));
    return Json{{"error", saved ? std::string() : saved.error()},
                {"intact", test_support::read_text_file(note) == old_bytes},
                {"names", names_in(note.parent_path())}};
  });
  if (report.contains("skipped")) GTEST_SKIP() << "no small tmpfs here: " << report["skipped"].get<std::string>();
  if (report.contains("failure")) return;
  EXPECT_EQ(report["error"], "Failed to save " + note.string() + ": " + os_words());
  EXPECT_EQ(report["intact"], true);
  EXPECT_EQ(report["names"], Json::array({"note.md"}));
}

TEST_P(FullDisk, SettingsSaveFailsInTheSystemsWordsAndKeepsTheOldFile) {
  Json report = run([&](const std::function<void()>& fill) {
    ::setenv("XDG_CONFIG_HOME", (disk_ / "config").c_str(), 1);
    ::setenv("HOME", (disk_ / "home").c_str(), 1);
    ::unsetenv("brelto_app_config_namespace");
    const fs::path file = disk_ / "config" / "com.brelto.app" / "settings.json";
    settings::Settings old;
    old.theme_mode = "dark";
    if (auto first = settings::save_settings_file(old); !first) throw std::runtime_error(first.error());
    const std::string old_bytes = test_support::read_text_file(file);
    fill();
    settings::Settings bigger;
    bigger.git_path = "/opt/" + filler(kNewTextBytes);
    auto saved = settings::save_settings_file(bigger);
    return Json{{"error", saved ? std::string() : saved.error()},
                {"intact", !old_bytes.empty() && test_support::read_text_file(file) == old_bytes},
                {"names", names_in(file.parent_path())}};
  });
  if (report.contains("skipped")) GTEST_SKIP() << "no small tmpfs here: " << report["skipped"].get<std::string>();
  if (report.contains("failure")) return;
  EXPECT_EQ(report["error"], "Failed to write settings: " + os_words());
  EXPECT_EQ(report["intact"], true);
  // The lock file stays for good; no temp file is left.
  EXPECT_EQ(report["names"], Json::array({".settings.json.lock", "settings.json"}));
}

TEST_P(FullDisk, CacheWriteLogsTheSystemsWordsAndKeepsTheOldCache) {
  const fs::path vault = disk_ / "vault";
  Json report = run([&](const std::function<void()>& fill) {
    ::setenv("brelto_cache_dir", (disk_ / "cache").c_str(), 1);
    auto entry = [&](std::size_t i, std::string title) {
      vault::VaultEntry e;
      e.path = (vault / ("note-" + std::to_string(i) + ".md")).string();
      e.filename = fs::path(e.path).filename().string();
      e.title = std::move(title);
      e.modified_at = 1700000000 + i;
      return e;
    };
    vault::cache::write_vault_cache(vault, {entry(0, "Old")}, {}, std::nullopt);
    const fs::path file = vault::cache::vault_cache_path(vault);
    const std::string old_bytes = test_support::read_text_file(file);
    if (old_bytes.empty()) throw std::runtime_error("the old cache was not written");
    fill();
    std::vector<vault::VaultEntry> many;
    for (std::size_t i = 0; i < 2000; ++i) many.push_back(entry(i, filler(160) + std::to_string(i)));
    test_support::ScopedLogCapture logs;
    vault::cache::write_vault_cache(vault, std::move(many), {}, vault::cache::cache_fingerprint(old_bytes));
    Json warnings = Json::array();
    for (const auto& record : logs.records()) {
      if (record.level == log::Level::Warn && record.target == vault::cache::cache_log_target) {
        warnings.push_back(record.message);
      }
    }
    return Json{{"warnings", warnings},
                {"intact", test_support::read_text_file(file) == old_bytes},
                {"cache_name", file.filename().string()},
                {"names", names_in(file.parent_path())}};
  });
  if (report.contains("skipped")) GTEST_SKIP() << "no small tmpfs here: " << report["skipped"].get<std::string>();
  if (report.contains("failure")) return;
  ASSERT_EQ(report["warnings"].size(), 1u) << report["warnings"].dump();
  const std::string warning = report["warnings"][0].get<std::string>();
  EXPECT_TRUE(warning.starts_with("Failed to flush temp cache file " + (disk_ / "cache").string() + "/")) << warning;
  EXPECT_TRUE(warning.ends_with(".tmp: " + os_words())) << warning;
  EXPECT_EQ(report["intact"], true);
  // Neither the temp file nor the write lock is left.
  EXPECT_EQ(report["names"], Json::array({report["cache_name"]}));
}

INSTANTIATE_TEST_SUITE_P(SmallDisks, FullDisk, ::testing::Values(SmallDisk::Tmpfs, SmallDisk::FileSizeLimit),
                         [](const ::testing::TestParamInfo<SmallDisk>& param_info) {
                           return param_info.param == SmallDisk::Tmpfs ? std::string("Tmpfs")
                                                                       : std::string("FileSizeLimit");
                         });

}  // namespace
}  // namespace brelto
