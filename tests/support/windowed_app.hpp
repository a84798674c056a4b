#pragma once
// An application handle with real recorded windows (the headless host's
// own window type), an application context the test fills in, and the
// events sent to the page kept in order. Everything else is a BareApp's.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/headless_window.hpp"
#include "support/bare_app.hpp"

namespace brelto::test_support {

class WindowedApp final : public BareApp {
 public:
  explicit WindowedApp(platform::KnownFolders paths = {}, platform::AppContext context = {})
      : BareApp(std::move(paths)), context_(std::move(context)) {}

  // Adds a window `label` of `width` x `height` logical pixels at `scale`.
  std::shared_ptr<platform::HeadlessWindow> add_window(const std::string& label, double width = 800,
                                                       double height = 600, double scale = 1.0) {
    platform::WindowConfig config;
    config.label = label;
    config.width = width;
    config.height = height;
    auto window = std::make_shared<platform::HeadlessWindow>(config, scale, monitors_);
    std::lock_guard lock(mutex_);
    windows_[label] = window;
    return window;
  }

  const platform::AppContext& context() const override { return context_; }
  std::shared_ptr<platform::Window> window(std::string_view label) override {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(std::string(label));
    return it == windows_.end() ? nullptr : it->second;
  }
  std::vector<std::string> window_labels() override {
    std::lock_guard lock(mutex_);
    std::vector<std::string> labels;
    for (const auto& [label, window] : windows_) labels.push_back(label);
    return labels;
  }
  Status emit_to(std::string_view label, std::string_view event, std::string_view payload) override {
    return record(std::string(label), event, payload);
  }
  Status emit_all(std::string_view event, std::string_view payload) override { return record("*", event, payload); }

  // Emits fail with "the page is gone" while set.
  void fail_emits(bool failing) {
    std::lock_guard lock(mutex_);
    failing_ = failing;
  }
  // The events so far, as "<target> <event> <payload>".
  std::vector<std::string> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  Status record(std::string target, std::string_view event, std::string_view payload) {
    std::lock_guard lock(mutex_);
    if (failing_) return fail("the page is gone");
    events_.push_back(target + " " + std::string(event) + " " + std::string(payload));
    return {};
  }

  platform::AppContext context_;
  std::shared_ptr<const std::vector<platform::Monitor>> monitors_ =
      std::make_shared<const std::vector<platform::Monitor>>(
          std::vector<platform::Monitor>{{"test-1", {0, 0}, {3840, 2160}, 1.0}});
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<platform::HeadlessWindow>> windows_;
  std::vector<std::string> events_;
  bool failing_ = false;
};

}  // namespace brelto::test_support
