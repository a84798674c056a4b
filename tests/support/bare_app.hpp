#pragma once
// An application handle with nothing in it but what a test gives: known
// folders, when asked for, a real runtime, and the windows a test adds.
// Events and plug-ins are accepted and dropped. Test apps that record or
// answer something derive from it and override only that.

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/host.hpp"
#include "platform/runtime.hpp"

namespace brelto::test_support {

class BareApp : public platform::AppHandle {
 public:
  explicit BareApp(platform::KnownFolders paths = {}, std::optional<platform::Runtime::Options> runtime = {})
      : paths_(std::move(paths)) {
    if (runtime) runtime_ = std::make_unique<platform::Runtime>(*runtime);
  }

  const platform::StateRegistry& states() const override { return states_; }
  // Tests register the managed state their code needs.
  platform::StateRegistry& states_for_testing() { return states_; }
  platform::Runtime& runtime() override {
    if (!runtime_) throw std::logic_error("no runtime in this test");
    return *runtime_;
  }
  const platform::KnownFolders& paths() const override { return paths_; }
  const platform::AppContext& context() const override { return context_; }
  platform::AssetScope& asset_scope() override { return asset_scope_; }
  void add_window(std::shared_ptr<platform::Window> window) { windows_.push_back(std::move(window)); }
  std::shared_ptr<platform::Window> window(std::string_view label) override {
    for (const auto& window : windows_) {
      if (window->label() == label) return window;
    }
    return nullptr;
  }
  std::vector<std::string> window_labels() override {
    std::vector<std::string> labels;
    for (const auto& window : windows_) labels.push_back(window->label());
    return labels;
  }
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
  platform::AssetScope asset_scope_;
  std::unique_ptr<platform::Runtime> runtime_;
  std::vector<std::shared_ptr<platform::Window>> windows_;
};

}  // namespace brelto::test_support
