/*
 * Moves the main window's frame between the live window, `window-state.json` and the remembered
 * state. Reading skips non-normal window states and converts physical pixels to logical. Saving
 * resolves the config path, creates missing folders private to the user and replaces the file
 * durably with a logical record. Restoring parses the file, converts it to logical pixels, places
 * it on the current monitors, applies size then position and remembers the result. Each step stops
 * at its first error: reads quietly, writes and window calls with a warning.
 */
#include "shell/window_state/window_state_file.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "app_config/resolve.hpp"
#include "base/atomic_file.hpp"
#include "json/record.hpp"
#include "log/log.hpp"
#include "platform/durable_file.hpp"
#include "shell/window_state/frame_math.hpp"

namespace brelto::shell::window_state {
namespace {

namespace fs = std::filesystem;

std::string os_error(int err) { return errno_text(err); }

// Creates `folder` and every missing parent, each new one private to the
// user (0700). The error is the OS cause.
Status create_private_folders(const fs::path& folder) {
  std::vector<fs::path> missing;
  // Walks upward, collecting each path that does not exist until one does; for a/b/c with only a
  // present, `missing` holds a/b/c then a/b.
  for (fs::path p = folder; !p.empty(); p = p.parent_path()) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return fail(os_error(ENOTDIR));
      break;
    }
    // Any error other than not-found, such as a denied permission, ends the walk with that cause.
    if (errno != ENOENT) return fail(os_error(errno));
    missing.push_back(p);
    // A root is its own parent, so without this stop the loop would never end.
    if (p.parent_path() == p) break;
  }
  // Outermost first, since mkdir cannot make a folder whose parent does not exist yet.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0700) == 0) continue;
    const int err = errno;
    struct stat st {};
    // Someone else may have made it in the meantime.
    if (err != EEXIST || ::stat(it->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return fail(os_error(err));
  }
  return {};
}

Status write_window_state(const WindowFrame& frame) {
  auto path = app_config::resolve_app_config_file(kWindowStateFile);
  if (!path) return fail(path.error());

  if (path->has_parent_path()) {
    if (auto created = create_private_folders(path->parent_path()); !created) {
      return fail(fmt::format("Failed to create window state directory: {}", created.error()));
    }
  }

  // Writing a record of integers and a name cannot fail, so there is no
  // "Failed to serialize window state: {}" to report here.
  const std::string bytes = json::write_pretty(PersistedWindowState{frame, CoordinateSpace::Logical});

  // The record is always marked Logical, so a later restore uses the frame without dividing it by
  // a scale.
  if (auto written = platform::replace_file_durably(*path, bytes); !written) {
    return fail(fmt::format("Failed to write window state: {}", written.error()));
  }
  return {};
}

// A failed question counts as a no.
bool says_yes(const Result<bool>& answer) { return answer && *answer; }

}  // namespace

std::optional<WindowFrame> read_main_window_frame(platform::Window* main) {
  if (main == nullptr) return std::nullopt;
  // A failed query counts as not in that state, so the frame is still read when the platform
  // cannot tell.
  if (says_yes(main->is_fullscreen()) || says_yes(main->is_maximized()) || says_yes(main->is_minimized())) {
    return std::nullopt;
  }
  const double scale = effective_scale(main->scale_factor());
  const auto position = main->outer_position();
  if (!position) return std::nullopt;
  const auto size = main->inner_size();
  if (!size) return std::nullopt;
  return frame_from_physical(*position, *size, scale);
}

void save_main_window_state(const std::optional<WindowFrame>& frame) {
  if (!frame) return;
  if (auto saved = write_window_state(*frame); !saved) {
    log::warn(kLogTarget, "Failed to save main window state: {}", saved.error());
  }
}

void restore_main_window_state(platform::Window& main, platform::Managed<MainWindowFrameState>& state,
                               std::string_view context) {
  // Any problem with the stored file leaves the window as it was created.
  const double file_scale = effective_scale(main.scale_factor());
  auto path = app_config::resolve_app_config_file(kWindowStateFile);
  if (!path) return;
  auto text = platform::read_file(*path);
  if (!text) return;
  auto stored = json::read<PersistedWindowState>(*text);
  if (!stored) return;
  // Only a Physical frame is divided here, by the current window's scale.
  const auto saved = saved_frame_in_logical(*stored, file_scale);
  if (!saved) return;

  const double screen_scale = effective_scale(main.scale_factor());
  auto monitors = main.available_monitors();
  if (!monitors) return;
  const auto frame = place_on_screens(*saved, to_logical_work_areas(*monitors, screen_scale));
  if (!frame) return;

  // Size goes first and a refused size skips the move; the frame is remembered only when both
  // calls succeed, so state never holds a frame the window did not take.
  if (auto sized = main.set_inner_size_logical(frame->width, frame->height); !sized) {
    log::warn(kLogTarget, "Failed to restore main window state {}: {}", context, sized.error());
    return;
  }
  if (auto moved = main.set_outer_position_logical(frame->x, frame->y); !moved) {
    log::warn(kLogTarget, "Failed to restore main window state {}: {}", context, moved.error());
    return;
  }
  remember_main_window_frame(state, *frame);
}

}  // namespace brelto::shell::window_state
