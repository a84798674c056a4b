/*
 * Checks how the known folders are worked out from the environment, the user database's home, the
 * executable's location and a folder-existence check. resolve_known_folders takes these through a
 * KnownFolderSources, so the table test can feed a fake environment and fixed homes and leave the
 * executable lookups empty. The resource test starts from system_sources, which reaches the real
 * filesystem, and swaps in only the environment and the executable path. The last test calls the
 * no-argument overload against the running process.
 */
#include "platform/paths.hpp"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_folder.hpp"

namespace brelto::platform {
namespace {

namespace fs = std::filesystem;
using OptPath = std::optional<fs::path>;

// The closure owns the map. std::less<> lets find take the string_view directly. A missing name
// gives nullopt, but a name set to "" returns "", so the resolver has to reject empty values
// itself.
EnvLookup fake_env(std::map<std::string, std::string, std::less<>> values) {
  return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
    auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

// Each case gives the environment, what the user database reports, and the six expected folders.
// The profile is HOME when it is absolute and otherwise the database home. roaming is
// profile/.config, data is an absolute XDG_DATA_HOME or else profile/.local/share, and cache works
// the same way. In "no home at all", profile, roaming and cache are nullopt, yet data and log
// still come from XDG_DATA_HOME.
TEST(KnownFolders, FollowTheXdgRules) {
  struct Case {
    std::string name;
    std::map<std::string, std::string, std::less<>> env;
    OptPath user_database_home;
    OptPath profile, roaming, data, cache, log;
  };
  const std::vector<Case> cases = {
      {"home only",
       {{"HOME", "/home/ann"}},
       "/home/db",
       "/home/ann",
       "/home/ann/.config",
       "/home/ann/.local/share/com.brelto.app",
       "/home/ann/.cache/com.brelto.app",
       "/home/ann/.local/share/com.brelto.app/logs"},
      {"absolute XDG homes",
       {{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "/srv/data"}, {"XDG_CACHE_HOME", "/var/cache/ann"}},
       std::nullopt,
       "/home/ann",
       "/home/ann/.config",
       "/srv/data/com.brelto.app",
       "/var/cache/ann/com.brelto.app",
       "/srv/data/com.brelto.app/logs"},
      {"relative or empty XDG homes are ignored",
       {{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "data"}, {"XDG_CACHE_HOME", ""}},
       std::nullopt,
       "/home/ann",
       "/home/ann/.config",
       "/home/ann/.local/share/com.brelto.app",
       "/home/ann/.cache/com.brelto.app",
       "/home/ann/.local/share/com.brelto.app/logs"},
      {"no HOME: the user database",
       {},
       "/home/db",
       "/home/db",
       "/home/db/.config",
       "/home/db/.local/share/com.brelto.app",
       "/home/db/.cache/com.brelto.app",
       "/home/db/.local/share/com.brelto.app/logs"},
      {"relative HOME: the user database",
       {{"HOME", "ann"}, {"XDG_CACHE_HOME", "/tmp/cache"}},
       "/home/db",
       "/home/db",
       "/home/db/.config",
       "/home/db/.local/share/com.brelto.app",
       "/tmp/cache/com.brelto.app",
       "/home/db/.local/share/com.brelto.app/logs"},
      {"no home at all",
       {{"XDG_DATA_HOME", "/srv/data"}},
       std::nullopt,
       std::nullopt,
       std::nullopt,
       "/srv/data/com.brelto.app",
       std::nullopt,
       "/srv/data/com.brelto.app/logs"},
  };
  // SCOPED_TRACE tags each failure with the case name, because the loop runs every case inside one
  // test.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The lambda captures c by reference, which is valid because it is only called inside
    // resolve_known_folders during this iteration. The executable lookup is left empty, which is
    // why executable is expected to be nullopt.
    KnownFolderSources sources{
        .env = fake_env(c.env),
        .user_database_home = [&] { return c.user_database_home; },
        .executable = {},
        .folder_exists = {},
    };
    auto folders = resolve_known_folders(sources);
    EXPECT_EQ(folders.profile, c.profile);
    EXPECT_EQ(folders.roaming_app_data, c.roaming);
    EXPECT_EQ(folders.app_data, c.data);
    EXPECT_EQ(folders.app_cache, c.cache);
    EXPECT_EQ(folders.app_log, c.log);
    EXPECT_EQ(folders.executable, std::nullopt);
  }
}

// Only the bin folder is created, not the executable file. So the executable is taken as given,
// and only resource_dir depends on what exists on disk.
TEST(KnownFolders, ResourcesBesideTheExecutableWhenPresent) {
  test_support::TempFolder tmp{"brelto-paths"};
  const fs::path& root = tmp.path();
  fs::create_directory(root / "bin");
  const fs::path exe = root / "bin" / "brelto";

  auto sources = system_sources(fake_env({{"HOME", "/home/ann"}}));
  sources.executable = [&] { return OptPath(exe); };

  auto folders = resolve_known_folders(sources);
  EXPECT_EQ(folders.executable, exe);
  EXPECT_EQ(folders.executable_dir, root / "bin");
  EXPECT_EQ(folders.resource_dir, std::nullopt);

  // A regular file named resources must not count as the resource folder; only a directory does.
  std::ofstream(root / "bin" / "resources") << "a file, not a folder";
  EXPECT_EQ(resolve_known_folders(sources).resource_dir, std::nullopt);

  // The file has to go first, since a directory cannot be created over an existing file of the
  // same name.
  fs::remove(root / "bin" / "resources");
  fs::create_directory(root / "bin" / "resources");
  EXPECT_EQ(resolve_known_folders(sources).resource_dir, root / "bin" / "resources");
}

// fs::equivalent compares the files themselves, so a path that differs in text from /proc/self/exe
// still passes.
TEST(KnownFolders, RealSystemFindsThisExecutable) {
  auto folders = resolve_known_folders();
  ASSERT_TRUE(folders.executable.has_value());
  EXPECT_TRUE(fs::equivalent(*folders.executable, "/proc/self/exe"));
  EXPECT_EQ(folders.executable_dir, folders.executable->parent_path());
  ASSERT_TRUE(folders.profile.has_value());
  // The check runs only for an absolute HOME, because any other HOME falls back to the user
  // database's home.
  if (const char* home = ::getenv("HOME"); home && home[0] == '/') {
    EXPECT_EQ(*folders.profile, fs::path(home));
  }
}

}  // namespace
}  // namespace brelto::platform
