/*
 * Runs the app's self-update for the page in three steps: check, download and install. The check
 * and the download each build a fresh updater through fresh_check, which refuses a managed
 * install, resolves endpoints from the running version and the platform's update sources, and then
 * runs the check. The download saves the verified package and records it in the app's
 * AppUpdateState under the update save mutex. The install takes that record, reads the file back
 * against its recorded size and hash, and puts the record back when installing fails. So
 * installing needs a package that download_app_update has stored.
 */
#include "commands/app_updater/app_update_commands.hpp"

#include <mutex>

#include "app_updater/app_update_state.hpp"
#include "app_updater/update_endpoints.hpp"
#include "app_updater/update_package.hpp"
#include "app_updater/updater.hpp"
#include "dispatch/command_registry.hpp"

namespace brelto::commands {

namespace {

// The resolved endpoints, the updater built on them and its check.
Result<std::optional<app_updater::AvailableUpdate>> fresh_check(platform::AppHandle& app,
                                                                const platform::UpdateSources& sources,
                                                                std::string_view check_failure,
                                                                app_updater::Updater& updater_out) {
  // A managed install is refused before any endpoint is resolved or any updater is built.
  if (auto managed = app_updater::refuse_managed_install(sources); !managed) return fail(std::move(managed).error());
  auto endpoints = app_updater::resolve_update_endpoints(app.context().version, sources);
  if (!endpoints) return fail(std::move(endpoints).error());
  auto updater = app_updater::build_updater_with_endpoints(app.context().version, std::move(*endpoints), sources);
  if (!updater) return fail(std::move(updater).error());
  // The updater is moved into the caller's slot before the check, so download_app_update downloads
  // with the same updater whose check found the update.
  updater_out = std::move(*updater);
  auto update = app_updater::check_updater(updater_out);
  // Only a failed check gets the caller's prefix; errors from the managed-install, endpoint and
  // build steps pass through as they are.
  if (!update) return fail(std::string(check_failure) + update.error());
  return update;
}

}  // namespace

Result<std::optional<app_updater::AppUpdateInfo>> check_for_app_update(platform::AppHandle& app) {
  app_updater::Updater updater;
  auto update = fresh_check(app, platform::update_sources(), "Failed to check for updates: ", updater);
  if (!update) return fail(std::move(update).error());
  // Having no newer version is a success with an empty optional, not an error.
  if (!*update) return std::optional<app_updater::AppUpdateInfo>();
  return std::optional<app_updater::AppUpdateInfo>(app_updater::app_update_info(**update));
}

Status download_app_update(platform::AppHandle& app, const std::string& expected_version,
                           const platform::ChannelRef& on_event) {
  // The sources are read once and used for the check, the download and the verification alike.
  const platform::UpdateSources sources = platform::update_sources();
  app_updater::Updater updater;
  auto update = fresh_check(app, sources, "Failed to refresh update metadata: ", updater);
  if (!update) return fail(std::move(update).error());
  if (!*update) return fail("No update is currently available");
  // The page names the version it was shown. If the fresh check now finds another one (say the
  // page saw 1.4.0 and the server offers 1.5.0), nothing is downloaded.
  if ((*update)->version != expected_version) {
    return fail("Expected update version " + expected_version + ", found " + (*update)->version);
  }

  // Progress goes to the page's channel, and a failed send is ignored, so a closed channel cannot
  // stop the download.
  const auto send = [&](std::string_view message) { (void)app.send_to_channel(on_event.id, message); };
  auto bytes = app_updater::download_verified_package(**update, updater, sources, send);
  if (!bytes) return fail(std::move(bytes).error());

  // The lock is held to the end of the function, so saving the file and recording it in the shared
  // state are not interleaved with another download doing the same.
  std::lock_guard saving(app_updater::update_save_mutex());
  auto held = app_updater::save_verified_package(**update, *bytes, app.paths().app_cache);
  if (!held) return fail(std::move(held).error());
  // Finished is sent only after the package is saved, and just before it is recorded as held.
  send(R"({"event":"Finished"})");
  app_updater::store_downloaded_update(app.state<app_updater::AppUpdateState>(), std::move(*held));
  return {};
}

Status install_downloaded_app_update(platform::AppHandle& app) {
  auto& state = app.state<app_updater::AppUpdateState>();
  // The held update is taken out of the state. Only a failed install below puts it back; a failed
  // read leaves the slot empty.
  auto taken = app_updater::take_downloaded_update(state);
  if (!taken) return fail(std::move(taken).error());
  if (!*taken) return fail("No update has been downloaded yet");
  // The cached file is read back with the size and SHA-256 recorded when it was saved.
  auto bytes = app_updater::read_downloaded_update((*taken)->path, (*taken)->size, (*taken)->sha256);
  if (!bytes) return fail(std::move(bytes).error());
  if (auto installed = app_updater::install_update_package(app, **taken, *bytes); !installed) {
    // Restoring the record lets the user retry the install without downloading again.
    app_updater::store_downloaded_update(state, std::move(**taken));
    return fail("Failed to install update: " + installed.error());
  }
  return {};
}

void register_app_update_commands(dispatch::CommandRegistry& registry) {
  registry.add("check_for_app_update", {},
               [](const dispatch::CallContext& call) { return check_for_app_update(call.app); });
  registry.add("download_app_update", {"expectedVersion", "onEvent"},
               [](const dispatch::CallContext& call, std::string expected_version, platform::ChannelRef on_event) {
                 return download_app_update(call.app, expected_version, on_event);
               });
  registry.add("install_downloaded_app_update", {},
               [](const dispatch::CallContext& call) { return install_downloaded_app_update(call.app); });
  // This name is registered only to answer with an error that points to the two-step commands.
  registry.add("download_app_update_package", {"expectedVersion", "onEvent"},
               [](std::string, platform::ChannelRef) -> Status {
                 return fail(
                     "This platform downloads updates through download_app_update and installs them through "
                     "install_downloaded_app_update");
               });
}

}  // namespace brelto::commands
