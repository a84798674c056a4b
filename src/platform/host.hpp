#pragma once
// The application object that the web-view framework gives the rest of the
// system: managed state, plug-ins, custom URI schemes, windows by label,
// events to the page, exit and restart. `AppBuilder` collects what start-up
// registers; a concrete host (the headless host on Linux) builds and runs it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "json/value_fwd.hpp"
#include "platform/app_context.hpp"
#include "platform/asset_scope.hpp"
#include "platform/managed_state.hpp"
#include "platform/paths.hpp"
#include "platform/run_event.hpp"
#include "platform/window.hpp"

namespace brelto::platform {

class AppHandle;
class Runtime;
struct UpdateInstall;  // platform/installer.hpp

// A framework plug-in: a name and, optionally, a hook run on every new web
// view before the page loads.
struct Plugin {
  std::string name;
  std::function<void(WebViewSettings&)> on_webview_created;
};

// One page command as the framework hands it over.
struct CommandCall {
  std::string name;
  // The JSON arguments, or null when the call carried raw bytes.
  std::shared_ptr<const json::Value> payload;
  bool bytes_payload = false;
  std::string window_label;
  // The reply: a JSON text on success, the error text otherwise. Called once.
  std::function<void(Result<std::string>)> reply;
};

struct SchemeRequest {
  std::string method;
  std::string uri;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string window_label;
};

struct SchemeResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

using SchemeResponder = std::function<void(SchemeResponse)>;
using SchemeHandler = std::function<void(AppHandle&, SchemeRequest, SchemeResponder)>;
// Answers true when the command is known and the reply has been taken over.
using InvokeHandler = std::function<bool(AppHandle&, CommandCall&)>;
using SetupHook = std::function<Status(AppHandle&)>;
using RunEventHandler = std::function<void(AppHandle&, const RunEvent&)>;

// Type-keyed managed state, registered once per type, in a recorded order.
// Each state type names itself with `static constexpr std::string_view
// state_name`.
class StateRegistry {
 public:
  template <class T>
  Status manage(T initial) {
    auto key = std::type_index(typeid(T));
    if (values_.count(key) != 0) return fail("state " + std::string(T::state_name) + " is already managed");
    values_.emplace(key, std::make_shared<Managed<T>>(std::move(initial)));
    order_.emplace_back(T::state_name);
    return {};
  }

  template <class T>
  Managed<T>* find() const {
    auto it = values_.find(std::type_index(typeid(T)));
    return it == values_.end() ? nullptr : static_cast<Managed<T>*>(it->second.get());
  }

  const std::vector<std::string>& order() const { return order_; }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
  std::vector<std::string> order_;
};

class AppBuilder {
 public:
  template <class T>
  AppBuilder& manage(T initial) {
    if (auto status = state_.manage(std::move(initial)); !status) errors_.push_back(status.error());
    return *this;
  }
  AppBuilder& plugin(Plugin plugin);
  AppBuilder& invoke_handler(InvokeHandler handler);
  AppBuilder& register_uri_scheme(std::string scheme, SchemeHandler handler);
  AppBuilder& setup(SetupHook hook);

  // What a host needs to build the application.
  StateRegistry state_;
  std::vector<Plugin> plugins_;
  InvokeHandler invoke_;
  std::vector<std::pair<std::string, SchemeHandler>> schemes_;
  SetupHook setup_;
  std::vector<std::string> errors_;
};

// What setup, commands and run events see of the running application.
class AppHandle {
 public:
  virtual ~AppHandle() = default;

  template <class T>
  Managed<T>& state() {
    if (auto* managed = states().template find<T>()) return *managed;
    throw std::logic_error("state " + std::string(T::state_name) + " is not managed");
  }

  virtual const StateRegistry& states() const = 0;
  virtual Runtime& runtime() = 0;
  virtual const KnownFolders& paths() const = 0;
  virtual const AppContext& context() const = 0;
  // The folders the asset scheme may serve from.
  virtual AssetScope& asset_scope() = 0;

  virtual std::shared_ptr<Window> window(std::string_view label) = 0;
  virtual std::vector<std::string> window_labels() = 0;

  // Events to the page; the payload is a JSON text.
  virtual Status emit_to(std::string_view label, std::string_view event, std::string_view payload_json) = 0;
  virtual Status emit_all(std::string_view event, std::string_view payload_json) = 0;

  // Services added once the application runs (by setup).
  virtual Status add_plugin(Plugin plugin) = 0;
  virtual std::vector<std::string> plugin_names() const = 0;
  virtual Status register_deep_link_schemes(const std::vector<std::string>& schemes) = 0;

  // A message (JSON text) to the page's end of a channel it passed to a
  // command (platform/channel.hpp).
  virtual Status send_to_channel(std::uint64_t channel, std::string_view message_json) {
    (void)channel, (void)message_json;
    return fail("this host has no channels");
  }
  // Runs a verified update package's installer (platform/installer.hpp).
  virtual Status install_update(const UpdateInstall& install) {
    (void)install;
    return fail("this host cannot install updates");
  }

  // Ends the event loop the way closing the last window does.
  virtual void exit(int code) = 0;
  virtual void restart() = 0;
};

}  // namespace brelto::platform
