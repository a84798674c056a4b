#pragma once
// An application handle with known folders of the test's choosing and
// nothing else, for the doctor's setup step and its page commands.

#include <stdexcept>

#include "dispatch/command_registry.hpp"
#include "platform/host.hpp"
#include "support/bare_app.hpp"

namespace brelto::vault_doctor::test {

using StubApp = ::brelto::test_support::BareApp;

// Runs one registered command with a JSON argument object: its reply text,
// or its error (the framework's argument error included).
inline Result<std::string> run_command(const dispatch::CommandRegistry& registry, std::string_view name,
                                       json::Value args) {
  const auto* preparer = registry.find(name);
  if (preparer == nullptr) return fail("no body for " + std::string(name));
  StubApp app;
  platform::CommandCall call;
  call.name = std::string(name);
  call.payload = std::make_shared<const json::Value>(std::move(args));
  call.window_label = "main";
  const dispatch::CallContext context{app, name, "main"};
  auto prepared = (*preparer)(context, call);
  if (!prepared) return fail(std::move(prepared).error());
  return (*prepared)();
}

}  // namespace brelto::vault_doctor::test
