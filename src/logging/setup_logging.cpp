/*
 * Turns the two logging settings and the candidate folders into a running logger at start-up. A
 * writable folder is chosen first. With none, the sink is cleared and the global level is forced
 * off. Otherwise a file sink is installed there, the library targets are capped and the level is
 * set from the settings. Both paths end by storing the resulting LogState.
 */
#include "logging/setup_logging.hpp"

#include <memory>

#include "app_config/probe.hpp"
#include "logging/file_sink.hpp"
#include "logging/log_levels.hpp"
#include "logging/log_state.hpp"

namespace brelto::logging {
namespace {

namespace fs = std::filesystem;

struct ChosenFolder {
  fs::path path;
  bool install_dir = false;
};

std::optional<ChosenFolder> choose_log_folder(const LogFolderCandidates& folders) {
  if (folders.executable_dir) {
    fs::path beside = *folders.executable_dir / kInstallLogFolderName;
    // The install folder wins whenever its probe succeeds, and only that path marks install_dir
    // true.
    if (app_config::probe_dir_writable(beside)) return ChosenFolder{std::move(beside), true};
  }
  if (folders.app_log_dir && app_config::probe_dir_writable(*folders.app_log_dir)) {
    return ChosenFolder{*folders.app_log_dir, false};
  }
  return std::nullopt;
}

}  // namespace

Status setup_logging(const LoggingSettings& settings, const LogFolderCandidates& folders) {
  const bool enabled = settings.logging_enabled.value_or(true);
  std::string level = configured_log_level(settings.logging_level);

  auto folder = choose_log_folder(folders);
  if (!folder) {
    log::install_sink(nullptr);
    log::set_global_level(log::Level::Off);
    // Without a folder the stored state is disabled whatever the setting says, but the configured
    // level is still kept.
    store_log_state(LogState{std::move(level), {}, false, false});
    return {};
  }

  log::install_sink(std::make_shared<FileSink>(folder->path));
  for (std::string_view target : kCappedLibraryTargets) log::set_target_caps({target}, kLibraryTargetCap);
  log::set_global_level(enabled ? parse_log_level(level) : log::Level::Off);
  store_log_state(LogState{std::move(level), std::move(folder->path), enabled, folder->install_dir});
  return {};
}

}  // namespace brelto::logging
