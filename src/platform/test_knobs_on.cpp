/*
 * Reads the BRELTO_TEST_HOST JSON in test builds and applies it to the headless options and the
 * updater's sources. Font mirrors are always emptied first. The variable can then set the scale
 * factor, font mirror templates, monitors and an "updates" object whose keys override the current
 * update sources one by one.
 */
#include <cstdlib>

#include "json/value.hpp"
#include "platform/test_knobs.hpp"
#include "platform/update_sources.hpp"

namespace brelto::platform {

namespace {

// "updates": the updater's addresses, key and limits, each optional.
void apply_update_knobs(const json::Value& knobs) {
  // Starts from the current sources, so only keys that are present with the right type change
  // anything.
  UpdateSources sources = update_sources();
  const auto text = [&](const char* key, std::string& out) {
    if (auto it = knobs.find(key); it != knobs.end() && it->is_string()) out = it->get<std::string>();
  };
  // A list key replaces the whole list, and non-string items are dropped, so ["a", 3] gives ["a"].
  const auto list = [&](const char* key, std::vector<std::string>& out) {
    if (auto it = knobs.find(key); it != knobs.end() && it->is_array()) {
      out.clear();
      for (const auto& item : *it) {
        if (item.is_string()) out.push_back(item.get<std::string>());
      }
    }
  };
  text("releases_owner_repo", sources.releases_owner_repo);
  text("api_base", sources.api_base);
  text("pages_base", sources.pages_base);
  text("flatpak_info", sources.flatpak_info);
  text("public_key", sources.public_key);
  list("proxy_prefixes", sources.proxy_prefixes);
  list("mirrored_hosts", sources.mirrored_hosts);
  // Only an unsigned number is taken; a negative or fractional value leaves the limit as it was.
  if (auto it = knobs.find("max_package_bytes"); it != knobs.end() && it->is_number_unsigned()) {
    sources.max_package_bytes = it->get<std::uint64_t>();
  }
  // The merged sources are installed in one call.
  replace_update_sources(std::move(sources));
}

}  // namespace

void apply_test_knobs(HeadlessOptions& options) {
  // A test host never reaches the real font mirrors, not even from the font
  // thread of a long test; a test names its loopback mirror.
  options.font_mirrors = std::vector<std::string>{};
  const char* raw = std::getenv("BRELTO_TEST_HOST");
  if (raw == nullptr) return;
  // Parsed with exceptions off: malformed JSON is not an object and is ignored, and only the
  // emptied font mirrors remain.
  auto knobs = json::Value::parse(raw, nullptr, false);
  if (!knobs.is_object()) return;
  if (auto updates = knobs.find("updates"); updates != knobs.end() && updates->is_object()) apply_update_knobs(*updates);
  if (auto scale = knobs.find("scale_factor"); scale != knobs.end() && scale->is_number()) {
    options.scale_factor = scale->get<double>();
  }
  if (auto mirrors = knobs.find("font_mirrors"); mirrors != knobs.end() && mirrors->is_array()) {
    std::vector<std::string> templates;
    for (const auto& mirror : *mirrors) {
      if (mirror.is_string()) templates.push_back(mirror.get<std::string>());
    }
    options.font_mirrors = std::move(templates);
  }
  // Given monitors replace the defaults entirely; they are named test-1, test-2 and so on in
  // order, and missing position or size fields become 0 and a missing scale 1.0.
  if (auto monitors = knobs.find("monitors"); monitors != knobs.end() && monitors->is_array()) {
    options.monitors.clear();
    int index = 0;
    for (const auto& m : *monitors) {
      Monitor monitor;
      monitor.name = "test-" + std::to_string(++index);
      monitor.work_position = {m.value("x", 0), m.value("y", 0)};
      monitor.work_size = {m.value("width", 0u), m.value("height", 0u)};
      monitor.scale_factor = m.value("scale_factor", 1.0);
      options.monitors.push_back(monitor);
    }
  }
}

}  // namespace brelto::platform
