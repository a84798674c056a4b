/*
 * Registers the page's commands for installed plugins. Picking a source shows a file or folder
 * dialog and approves the chosen path. install_plugin accepts only approved paths, so a pick (or a
 * registry staging) must come before an install. Installing, listing and removing all work in the
 * folder that plugins_dir gives for the app. plugin_reply turns each plugin routine's result into
 * the dispatcher's Result, keeping only the error text.
 */
#include "commands/plugins/plugin_commands.hpp"

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "json/record.hpp"
#include "paths/path_forms.hpp"
#include "platform/dialogs.hpp"
#include "plugins/installed_plugins.hpp"
#include "plugins/plugin_install.hpp"
#include "plugins/plugin_source_approvals.hpp"
#include "plugins/plugin_sources.hpp"
#include "text/utf8.hpp"

namespace brelto::commands {

namespace {

// The reply of list_installed_plugins: the plugins folder as text and the info of each plugin
// listed in it.
struct InstalledPluginsReply {
  std::string root;
  std::vector<plugins::InstalledPluginInfo> plugins;
};

// Failure text used when the dialog reports no delivered answer. A dialog that was answered
// without a path is not this case: it replies with a null path instead.
constexpr std::string_view kPluginDialogNeverAnswered = "File dialog was cancelled";

using PickedSource = Result<std::optional<std::string>>;

// Also covers void results: then success becomes an empty Result, as uninstall_plugin uses it.
template <class T>
Result<T> plugin_reply(plugins::PluginResult<T> result) {
  if (!result) return fail(result.error().text());
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*result);
  }
}

// Shows the dialog of `kind` and hands `done` the answer; a chosen path is
// approved as an install source before the page hears of it.
void pick_plugin_source_path(platform::AppHandle& app, const std::string& kind, std::function<void(PickedSource)> done) {
  auto answered = [done = std::move(done)](platform::PickedFilePath picked) {
    if (!picked.delivered) {
      done(fail(std::string(kPluginDialogNeverAnswered)));
      return;
    }
    // The path is normalised before approval so that it matches the form install_plugin checks,
    // because that command normalises its source the same way before the lookup.
    if (picked.path) plugins::approve_plugin_source(paths::normalize_user_path(*picked.path));
    done(std::move(picked.path));
  };
  // Any kind other than zip gets the folder dialog; the command has already refused every kind
  // except zip and folder.
  if (kind == plugins::kZipSource) {
    platform::OpenFileDialog dialog;
    dialog.filters.push_back(platform::FileFilter{"Plugin archive", {"zip"}});
    platform::pick_file_path(app, std::move(dialog), std::move(answered));
  } else {
    platform::pick_folder_path(app, platform::PickFolderDialog{}, std::move(answered));
  }
}

}  // namespace

}  // namespace brelto::commands

template <>
struct brelto::json::Record<brelto::commands::InstalledPluginsReply> {
  using R = brelto::commands::InstalledPluginsReply;
  static constexpr std::string_view name = "InstalledPluginsReply";
  static constexpr auto fields = std::tuple{field("root", &R::root), field("plugins", &R::plugins)};
};

namespace brelto::commands {

void register_plugin_commands(dispatch::CommandRegistry& registry) {
  registry.add("pick_plugin_source", {"kind"},
               [](const dispatch::CallContext& call, std::string kind) -> Result<std::optional<std::string>> {
                 if (kind != plugins::kZipSource && kind != plugins::kFolderSource) {
                   return fail(fmt::format("brelto:plugin:invalid-source: unknown source kind \"{}\"", kind));
                 }
                 // With a reply slot, the reply is sent from the dialog callback, and the reply
                 // handle is captured by copy so it outlives this body.
                 if (call.reply_slot) {
                   // The reply goes out when the dialog is answered; no
                   // worker waits for it.
                   auto reply = call.reply_slot->take();
                   pick_plugin_source_path(call.app, kind, [reply](PickedSource picked) {
                     reply(dispatch::detail::to_reply(std::move(picked)));
                   });
                   return std::nullopt;
                 }
                 // Without a reply slot, this thread blocks on the future until the dialog
                 // answers. The shared promise keeps itself alive inside the callback.
                 auto answer = std::make_shared<std::promise<PickedSource>>();
                 auto arrived = answer->get_future();
                 pick_plugin_source_path(call.app, kind,
                                         [answer](PickedSource picked) { answer->set_value(std::move(picked)); });
                 return arrived.get();
               });

  registry.add("inspect_plugin_source", {"source"}, [](std::string source) {
    return plugin_reply(plugins::read_plugin_source(paths::normalize_user_path(source)));
  });

  registry.add("install_plugin", {"source"},
               [](const dispatch::CallContext& call, std::string source) -> Result<plugins::InstalledPluginInfo> {
                 auto folder = plugins::plugins_dir(call.app);
                 if (!folder) return fail(std::move(folder.error()));
                 // Normalised first, so the approval lookup sees the same form of the path that
                 // pick_plugin_source approved.
                 const std::string path = paths::normalize_user_path(source);
                 // Only what the user picked or the registry staged: a page
                 // script cannot install files from anywhere it names.
                 if (!plugins::is_approved_plugin_source(path)) {
                   return fail(plugins::PluginError{plugins::plugin_codes::kInvalidSource,
                                                    fmt::format("{} was neither chosen as a plugin source nor "
                                                                "staged from the registry",
                                                                path)}
                                   .text());
                 }
                 return plugin_reply(plugins::install_plugin_files(*folder, path));
               });

  registry.add("list_installed_plugins", {}, [](const dispatch::CallContext& call) -> Result<InstalledPluginsReply> {
    auto folder = plugins::plugins_dir(call.app);
    if (!folder) return fail(std::move(folder.error()));
    auto listed = plugins::list_plugins(*folder);
    if (!listed) return fail(listed.error().text());
    // The folder path is converted to UTF-8 lossily, so a name that is not valid UTF-8 still
    // yields a root string.
    return InstalledPluginsReply{text::utf8_lossy(folder->string()), std::move(*listed)};
  });

  registry.add("uninstall_plugin", {"id"}, [](const dispatch::CallContext& call, std::string id) -> Status {
    auto folder = plugins::plugins_dir(call.app);
    if (!folder) return fail(std::move(folder.error()));
    // Uses the void form of plugin_reply: success is an empty Status, and failure carries the
    // plugin error's text.
    return plugin_reply(plugins::remove_installed_plugin(*folder, id));
  });
}

}  // namespace brelto::commands
