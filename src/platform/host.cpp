/*
 * Builder steps that record what start-up registers for a host to read back from the public
 * fields; each returns the builder so calls chain.
 */
#include "platform/host.hpp"

namespace brelto::platform {

// A second plug-in with a name already added is not stored, and only an error text goes into
// errors_, so the first one added stays.
AppBuilder& AppBuilder::plugin(Plugin plugin) {
  for (const auto& existing : plugins_) {
    if (existing.name == plugin.name) {
      errors_.push_back("plug-in " + plugin.name + " is already added");
      return *this;
    }
  }
  plugins_.push_back(std::move(plugin));
  return *this;
}

AppBuilder& AppBuilder::invoke_handler(InvokeHandler handler) {
  invoke_ = std::move(handler);
  return *this;
}

AppBuilder& AppBuilder::register_uri_scheme(std::string scheme, SchemeHandler handler) {
  schemes_.emplace_back(std::move(scheme), std::move(handler));
  return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

}  // namespace brelto::platform
