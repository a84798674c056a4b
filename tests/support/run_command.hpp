#pragma once
// Calling a registered command body the way the dispatcher does: the
// arguments read from a JSON payload, the body run on the calling thread.
// The result is the reply's compact JSON text, or the error text (argument
// errors included).

#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "dispatch/command_registry.hpp"
#include "json/record.hpp"
#include "support/bare_app.hpp"

namespace brelto::test_support {

// In `app`, for the bodies that need its managed state, asset scope or
// known folders.
inline Result<std::string> run_command(BareApp& app, const dispatch::CommandRegistry& registry, std::string_view name,
                                       json::Value args) {
  const auto* preparer = registry.find(name);
  if (preparer == nullptr) return fail("no body for " + std::string(name));
  platform::CommandCall call;
  call.name = std::string(name);
  call.payload = std::make_shared<const json::Value>(std::move(args));
  call.window_label = "main";
  auto prepared = (*preparer)(dispatch::CallContext{app, name, "main"}, call);
  if (!prepared) return fail(std::move(prepared).error());
  return (*prepared)();
}

// In an application handle with nothing in it.
inline Result<std::string> run_command(const dispatch::CommandRegistry& registry, std::string_view name,
                                       json::Value args) {
  BareApp app;
  return run_command(app, registry, name, std::move(args));
}

}  // namespace brelto::test_support
