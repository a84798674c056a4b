/*
 * Registers two window commands. update_current_window_min_size sets the calling window's logical
 * minimum size and, when asked, grows the window to meet it; full-screen and maximised windows are
 * left alone. open_vault_in_new_window canonicalises and checks a vault folder, then starts the
 * running executable detached, with the command line built by vault_window_command_line.
 */
#include "commands/window/window_commands.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "dispatch/command_registry.hpp"
#include "paths/path_forms.hpp"
#include "platform/detached_process.hpp"
#include "platform/host.hpp"
#include "settings/workspace_colors.hpp"
#include "text/utf8.hpp"

namespace brelto::commands {

namespace {

namespace fs = std::filesystem;

Status update_current_window_min_size(platform::AppHandle& app, const std::string& label, double min_width,
                                      double min_height, bool grow_to_fit) {
  // The window is looked up by the caller's label, so only the window that sent the command
  // changes.
  auto window = app.window(label);
  if (!window) return fail("window " + label + " not found");
  auto fullscreen = window->is_fullscreen();
  if (!fullscreen) return fail(std::move(fullscreen).error());
  auto maximized = window->is_maximized();
  if (!maximized) return fail(std::move(maximized).error());
  // A full-screen or maximised window keeps what it has.
  if (*fullscreen || *maximized) return {};
  if (auto set = window->set_min_size_logical(min_width, min_height); !set) return set;
  if (!grow_to_fit) return {};
  auto scale = window->scale_factor();
  if (!scale) return fail(std::move(scale).error());
  auto size = window->inner_size();
  if (!size) return fail(std::move(size).error());
  // Physical pixels divided by the scale factor give the logical size. For example, 2400×1600 at
  // scale 2 is 1200×800, and a 1000×900 minimum then targets 1200×900.
  const double width = size->width / *scale;
  const double height = size->height / *scale;
  // Only ever grown, never shrunk.
  const double target_width = std::max(width, min_width);
  const double target_height = std::max(height, min_height);
  // No resize when the window already meets both minimums.
  if (target_width == width && target_height == height) return {};
  return window->set_inner_size_logical(target_width, target_height);
}

Status open_vault_in_new_window(platform::AppHandle& app, const std::string& vault_path,
                                const std::optional<std::string>& vault_color) {
  // A NUL would cut the path short in every system call below.
  if (vault_path.find('\0') != std::string::npos) {
    return fail("Vault is not available: Path must not contain a NUL character");
  }
  std::error_code error;
  const fs::path canonical = fs::canonical(fs::path(vault_path), error);
  if (error) return fail("Vault is not available: " + error.message());
  // The canonical path is made UTF-8 (lossily) and stripped of any verbatim prefix before it is
  // stat'ed and passed to the new process.
  const std::string folder = paths::strip_verbatim_prefix(text::utf8_lossy(canonical.native()));
  struct stat info {};
  // A failed stat and a path that is not a directory get the same error.
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return fail("Vault path must be a directory");
  const auto& program = app.paths().executable;
  if (!program || program->empty()) {
    return fail("Failed to locate brelto executable: the path of the running executable is unknown");
  }
  std::optional<std::string> color;
  // The colour is trimmed and lowercased before it reaches the command line; with no colour, no
  // colour flag is added.
  if (vault_color) color = settings::trimmed_ascii_lowercase(*vault_color);
  if (auto started = platform::start_detached(vault_window_command_line(program->string(), folder, color)); !started) {
    return fail("Failed to open vault window: " + started.error());
  }
  return {};
}

}  // namespace

std::vector<std::string> vault_window_command_line(const std::string& program, const std::string& vault_folder,
                                                   const std::optional<std::string>& color) {
  // argv[0] is the program itself, and the vault folder follows its flag as a separate argument.
  std::vector<std::string> argv{program, "--brelto-vault-instance", vault_folder};
  if (color) {
    argv.emplace_back("--brelto-vault-color");
    argv.push_back(*color);
  }
  return argv;
}

void register_window_commands(dispatch::CommandRegistry& registry) {
  registry.add("update_current_window_min_size", {"minWidth", "minHeight", "growToFit"},
               [](const dispatch::CallContext& call, double min_width, double min_height, bool grow_to_fit) {
                 return update_current_window_min_size(call.app, call.window_label, min_width, min_height,
                                                       grow_to_fit);
               });
  registry.add("open_vault_in_new_window", {"vaultPath", "vaultColor"},
               [](const dispatch::CallContext& call, std::string vault_path, std::optional<std::string> vault_color) {
                 return open_vault_in_new_window(call.app, vault_path, vault_color);
               });
}

}  // namespace brelto::commands
