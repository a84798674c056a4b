/*
 * Holds the built-in policy document and reads it into an AppConfigPolicy through the JSON record
 * codec. The Record specialisation maps two fields, so the document's other keys set nothing.
 * app_config_policy parses the built-in text once, in a function-local static, and a parse failure
 * there aborts the process instead of returning an error, so callers always receive both
 * namespaces.
 */
#include "app_config/policy.hpp"

#include <cstdio>
#include <cstdlib>

#include "json/record.hpp"

// Only the two namespaces are read; files, read_order and write_target are
// the written statement of what config_roots and resolve carry out.
template <>
struct brelto::json::Record<brelto::app_config::AppConfigPolicy> {
  using P = brelto::app_config::AppConfigPolicy;
  static constexpr std::string_view name = "AppConfigPolicy";
  static constexpr auto fields = std::tuple{
      field("current_namespace", &P::current_namespace),
      field("development_namespace", &P::development_namespace),
  };
};

namespace brelto::app_config {
namespace {

// Keep byte for byte equal to mcp-server/app-config-policy.json.
constexpr std::string_view kPolicyDocument = R"({
  "current_namespace": "com.brelto.app",
  "development_namespace": "com.brelto.app.dev",
  "files": {
    "settings": "settings.json",
    "vaults": "vaults.json",
    "last_vault": "last-vault.txt",
    "ai_workspace_sessions": "ai-workspace-sessions.json",
    "window_state": "window-state.json",
    "ai_provider_secrets": "ai-provider-secrets.json"
  },
  "read_order": [
    "preferred config root/current namespace",
    "platform config root/current namespace when different"
  ],
  "write_target": "preferred config root/current namespace"
}
)";

}  // namespace

std::string_view app_config_policy_document() { return kPolicyDocument; }

Result<AppConfigPolicy> parse_app_config_policy(std::string_view document) {
  // Returns the reader's error rather than aborting, so a caller can check any document text
  // without ending the process.
  return json::read<AppConfigPolicy>(document);
}

AppConfigPolicy load_app_config_policy(std::string_view document) {
  auto policy = parse_app_config_policy(document);
  if (!policy) {
    // The message names the JSON source file because the built-in text is kept equal to it, so
    // that is the file to correct.
    std::fprintf(stderr, "mcp-server/app-config-policy.json must be valid: %s\n", policy.error().c_str());
    // Flushed before abort, since abort does not flush stdio buffers and the message could
    // otherwise be lost.
    std::fflush(stderr);
    std::abort();
  }
  return std::move(*policy);
}

const AppConfigPolicy& app_config_policy() {
  // The first caller parses; C++ makes this initialisation thread-safe, a broken document aborts
  // on that first call, and every later call returns the same object.
  static const AppConfigPolicy policy = load_app_config_policy(kPolicyDocument);
  return policy;
}

}  // namespace brelto::app_config
