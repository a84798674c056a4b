// Known folders on Linux: $HOME or the passwd entry, the XDG data and cache
// homes, /proc/self/exe.

#include "platform/paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

namespace brelto::platform {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> absolute_from(const EnvLookup& env, std::string_view name) {
  auto value = env(name);
  // Unset and empty both count as absent, and a relative value is refused too. Example: "HOME=foo"
  // falls through to the next source.
  if (!value || value->empty()) return std::nullopt;
  fs::path path(*value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

std::optional<fs::path> passwd_home() {
  // sysconf returns -1 when no size is known, and 16384 bytes is then the first guess.
  long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  for (;;) {
    int err = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
    // ERANGE means the buffer was too small, so it doubles and the call is retried. Once the
    // buffer reaches 1 MiB it stops growing, and a further ERANGE ends in nullopt.
    if (err == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    // No entry for the uid, or a home directory that is missing or not absolute, gives nullopt,
    // just as a bad $HOME does.
    if (err != 0 || !found || !found->pw_dir || found->pw_dir[0] != '/') return std::nullopt;
    return fs::path(found->pw_dir);
  }
}

std::optional<fs::path> proc_self_exe() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return std::nullopt;
  // An executable replaced while it runs reads "<path> (deleted)".
  constexpr std::string_view kDeleted = " (deleted)";
  std::string text = exe.string();
  // The suffix is stripped only when the full name really does not exist, so a file whose name
  // truly ends in " (deleted)" is kept as it is.
  if (text.ends_with(kDeleted) && !fs::exists(exe, ec)) {
    exe = text.substr(0, text.size() - kDeleted.size());
  }
  return exe;
}

}  // namespace

EnvLookup process_environment() {
  return [](std::string_view name) -> std::optional<std::string> {
    // The name is copied into a std::string because a string_view need not end in a NUL, which
    // getenv requires.
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };
}

// The directory check treats any file system error as "not a folder".
KnownFolderSources system_sources(EnvLookup env) {
  return KnownFolderSources{
      .env = std::move(env),
      .user_database_home = passwd_home,
      .executable = proc_self_exe,
      .folder_exists =
          [](const fs::path& path) {
            std::error_code ec;
            return fs::is_directory(path, ec);
          },
  };
}

KnownFolders resolve_known_folders(const KnownFolderSources& sources) {
  KnownFolders folders;
  folders.profile = absolute_from(sources.env, "HOME");
  // $HOME wins when it is set and absolute. The user database is asked only otherwise, and only
  // when a source for it was given.
  if (!folders.profile && sources.user_database_home) folders.profile = sources.user_database_home();
  if (folders.profile) folders.roaming_app_data = *folders.profile / ".config";

  auto base_folder = [&](std::string_view variable, const char* under_home) -> std::optional<fs::path> {
    if (auto explicit_home = absolute_from(sources.env, variable)) return explicit_home;
    // Without the XDG variable the default sits under the profile; with neither, the folder stays
    // nullopt. Example: HOME=/home/u with no XDG_CACHE_HOME gives /home/u/.cache/com.brelto.app.
    if (folders.profile) return *folders.profile / under_home;
    return std::nullopt;
  };
  if (auto data = base_folder("XDG_DATA_HOME", ".local/share")) folders.app_data = *data / kAppIdentifier;
  if (auto cache = base_folder("XDG_CACHE_HOME", ".cache")) folders.app_cache = *cache / kAppIdentifier;
  // app_log derives from app_data, so it is nullopt whenever app_data is.
  if (folders.app_data) folders.app_log = *folders.app_data / "logs";

  if (sources.executable) folders.executable = sources.executable();
  if (folders.executable) {
    folders.executable_dir = folders.executable->parent_path();
    fs::path resources = *folders.executable_dir / "resources";
    // resource_dir is set only when folder_exists confirms the folder. Without that source it
    // stays nullopt even if the folder is there.
    if (sources.folder_exists && sources.folder_exists(resources)) folders.resource_dir = resources;
  }
  return folders;
}

KnownFolders resolve_known_folders(const EnvLookup& env) { return resolve_known_folders(system_sources(env)); }

}  // namespace brelto::platform
