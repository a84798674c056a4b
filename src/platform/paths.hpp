#pragma once
// The folders the app keeps its things in, and where its executable and
// bundled resources are. Every input (environment, user database,
// executable path, file system) can be replaced for tests.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace brelto::platform {

// The app's folder name under the per-user data and cache folders.
inline constexpr std::string_view kAppIdentifier = "com.brelto.app";

struct KnownFolders {
  std::optional<std::filesystem::path> profile{};           // the user's home
  std::optional<std::filesystem::path> roaming_app_data{};  // $HOME/.config
  std::optional<std::filesystem::path> app_data{};          // <data home>/com.brelto.app
  std::optional<std::filesystem::path> app_cache{};         // <cache home>/com.brelto.app
  std::optional<std::filesystem::path> app_log{};           // <app_data>/logs
  std::optional<std::filesystem::path> executable{};
  std::optional<std::filesystem::path> executable_dir{};
  std::optional<std::filesystem::path> resource_dir{};  // <executable_dir>/resources, when it exists
};

// The value of an environment variable, nullopt when unset.
using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;

// Reads the process environment.
EnvLookup process_environment();

struct KnownFolderSources {
  EnvLookup env{};
  // The home folder of the user database entry (used when $HOME is unset,
  // empty or relative).
  std::function<std::optional<std::filesystem::path>()> user_database_home{};
  // The running executable's path.
  std::function<std::optional<std::filesystem::path>()> executable{};
  std::function<bool(const std::filesystem::path&)> folder_exists{};
};

// The running system's sources, with `env` for the environment.
KnownFolderSources system_sources(EnvLookup env = process_environment());

// Relative or empty XDG_DATA_HOME / XDG_CACHE_HOME values are ignored, as
// the XDG base directory rules ask; a folder that cannot be worked out is
// nullopt.
KnownFolders resolve_known_folders(const KnownFolderSources& sources);
KnownFolders resolve_known_folders(const EnvLookup& env = process_environment());

}  // namespace brelto::platform
