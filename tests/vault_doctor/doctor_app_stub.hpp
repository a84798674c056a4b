#pragma once
// An application handle with known folders of the test's choosing and
// nothing else, for the doctor's setup step and its page commands.

#include <stdexcept>

#include "platform/host.hpp"
#include "shell/dispatcher/command_registry.hpp"

namespace brelto::vault_doctor::test {

class StubApp final : public platform::AppHandle {
 public:
  explicit StubApp(platform::KnownFolders paths = {}) : paths_(std::move(paths)) {}

  const platform::StateRegistry& states() const override { return states_; }
  platform::Runtime& runtime() override { throw std::logic_error("no runtime in this test"); }
  const platform::KnownFolders& paths() const override { return paths_; }
  const platform::AppContext& context() const override { return context_; }
  std::shared_ptr<platform::Window> window(std::string_view) override { return nullptr; }
  std::vector<std::string> window_labels() override { return {}; }
  Status emit_to(std::string_view, std::string_view, std::string_view) override { return {}; }
  Status emit_all(std::string_view, std::string_view) override { return {}; }
  Status add_plugin(platform::Plugin) override { return {}; }
  std::vector<std::string> plugin_names() const override { return {}; }
  Status register_deep_link_schemes(const std::vector<std::string>&) override { return {}; }
  void exit(int) override {}
  void restart() override {}

 private:
  platform::StateRegistry states_;
  platform::KnownFolders paths_;
  platform::AppContext context_;
};

// Runs one registered command with a JSON argument object: its reply text,
// or its error (the framework's argument error included).
inline Result<std::string> run_command(const shell::CommandRegistry& registry, std::string_view name,
                                       json::Value args) {
  const auto* preparer = registry.find(name);
  if (preparer == nullptr) return fail("no body for " + std::string(name));
  StubApp app;
  platform::CommandCall call;
  call.name = std::string(name);
  call.payload = std::make_shared<const json::Value>(std::move(args));
  call.window_label = "main";
  const shell::CallContext context{app, name, "main"};
  auto prepared = (*preparer)(context, call);
  if (!prepared) return fail(std::move(prepared).error());
  return (*prepared)();
}

}  // namespace brelto::vault_doctor::test
