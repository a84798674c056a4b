/*
 * Works out the folders configuration files live under and the path of one file inside them.
 * app_config_roots picks a preferred root from XDG_CONFIG_HOME, then $HOME/.config, then the root
 * registered by setup, and adds the platform root when it differs component by component. The
 * environment is read through active_environment on every call, so a ScopedEnvironment changes the
 * answer at once. The registered root sits in one atomic pointer that is set at most once, so
 * registering and reading may happen on different threads.
 */
#include "app_config/config_roots.hpp"

#include <atomic>

#include "app_config/environment.hpp"
#include "app_config/policy.hpp"
#include "base/text.hpp"
#include "text/unicode.hpp"

namespace brelto::app_config {
namespace {

namespace fs = std::filesystem;

// Set once and never freed: readers see either nothing or the final value.
std::atomic<const fs::path*> g_registered_root{nullptr};

std::optional<fs::path> platform_config_root(const Environment& env) {
  auto home = env.home_dir ? env.home_dir() : std::nullopt;
  if (!home || home->empty()) return std::nullopt;
  return *home / ".config";
}

std::optional<fs::path> config_home_root(const Environment& env) {
  auto value = env.variable ? env.variable(kConfigHomeVariable) : std::nullopt;
  // Only an absolute value counts; an unset, empty or relative XDG_CONFIG_HOME falls through to
  // the next candidate, as if it were not set.
  if (!value || value->empty() || value->front() != '/') return std::nullopt;
  return fs::path(*value);
}

// The components of `p` without the empty one a trailing separator leaves.
std::vector<fs::path> components(const fs::path& p) {
  // Iterating "/a/b/" yields "/", "a", "b" and an empty element; dropping that last one makes
  // "/a/b/" and "/a/b" give the same list.
  std::vector<fs::path> parts(p.begin(), p.end());
  while (!parts.empty() && parts.back().empty()) parts.pop_back();
  return parts;
}

}  // namespace

void register_app_config_root(fs::path path) {
  if (!path.is_absolute()) return;
  auto* candidate = new fs::path(std::move(path));
  const fs::path* expected = nullptr;
  // The exchange succeeds only while the slot is still null, so the first absolute path is kept
  // and every later candidate, even a different path, is deleted here. The winner is never freed,
  // so a reader's pointer stays valid.
  if (!g_registered_root.compare_exchange_strong(expected, candidate, std::memory_order_acq_rel)) {
    delete candidate;
  }
}

std::optional<fs::path> registered_app_config_root() {
  const fs::path* root = g_registered_root.load(std::memory_order_acquire);
  if (root == nullptr) return std::nullopt;
  // Returns a copy, so callers never hold a pointer into the shared slot.
  return *root;
}

Result<std::vector<fs::path>> app_config_roots() {
  const Environment& env = active_environment();
  const auto registered = registered_app_config_root();
  auto preferred = config_home_root(env);
  if (!preferred) preferred = platform_config_root(env);
  // The registered root is used only when neither XDG_CONFIG_HOME nor the home folder yields a
  // root.
  if (!preferred) preferred = registered;
  if (!preferred) return fail(std::string(kNoConfigDirectoryError));

  std::vector<fs::path> roots{*preferred};
  // Example: XDG_CONFIG_HOME=/x and HOME=/h give {/x, /h/.config}; XDG_CONFIG_HOME=/h/.config/
  // matches component by component, so the list stays at one root.
  if (auto platform = platform_config_root(env); platform && !same_config_path(*platform, *preferred)) {
    roots.push_back(std::move(*platform));
  }
  return roots;
}

bool same_config_path(const fs::path& a, const fs::path& b) { return components(a) == components(b); }

std::string active_config_namespace() {
  const AppConfigPolicy& policy = app_config_policy();
  const Environment& env = active_environment();
  auto value = env.variable ? env.variable(kNamespaceVariable) : std::nullopt;
  // A value such as " com.brelto.app.dev\n" selects the development namespace once trimmed;
  // invalid UTF-8, an unset variable or any other text selects the current one.
  if (value && brelto::is_valid_utf8(*value) && text::trim_white_space(*value) == policy.development_namespace) {
    return policy.development_namespace;
  }
  return policy.current_namespace;
}

fs::path namespaced_config_path(const fs::path& root, std::string_view file) {
  return root / active_config_namespace() / file;
}

std::optional<fs::path> app_vaults_dir() {
  auto root = registered_app_config_root();
  // Repeats the absolute-path rule that registration already keeps.
  if (!root || !root->is_absolute()) return std::nullopt;
  return *root / "vaults";
}

}  // namespace brelto::app_config
