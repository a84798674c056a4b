#pragma once
// Calling a registered command body the way the dispatcher does: the
// arguments read from a JSON payload, the body run on the calling thread.
// The result is the reply's compact JSON text, or the error text (argument
// errors included). `invoke_command` goes through the real dispatcher
// instead, the reply arriving later on a future.

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "dispatch/command_registry.hpp"
#include "dispatch/invoke_handler.hpp"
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

// Hands the call to the dispatcher as the host does, from window "main".
inline std::future<Result<std::string>> invoke_command(const dispatch::CommandRegistry& registry,
                                                       platform::AppHandle& app, std::string name,
                                                       json::Value args) {
  auto reply = std::make_shared<std::promise<Result<std::string>>>();
  auto arrived = reply->get_future();
  platform::CommandCall command;
  command.name = std::move(name);
  command.payload = std::make_shared<const json::Value>(std::move(args));
  command.window_label = "main";
  command.reply = [reply](Result<std::string> result) { reply->set_value(std::move(result)); };
  EXPECT_TRUE(dispatch::invoke_handler(registry, app, command));
  return arrived;
}

}  // namespace brelto::test_support
