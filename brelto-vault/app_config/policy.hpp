#pragma once
// The built-in configuration folder policy document (its source file is
// mcp-server/app-config-policy.json) and the two namespaces it fixes.

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace brelto::app_config {

struct AppConfigPolicy {
  std::string current_namespace;
  std::string development_namespace;
};

// The document text as built into the executable.
std::string_view app_config_policy_document();

// Reads `current_namespace` and `development_namespace` (both required,
// strings, each at most once) through the record codec; every other key is
// skipped.
Result<AppConfigPolicy> parse_app_config_policy(std::string_view document);

// parse_app_config_policy, with a broken document a fatal program error:
// "mcp-server/app-config-policy.json must be valid: " and the reader's error
// go to stderr and the process aborts.
AppConfigPolicy load_app_config_policy(std::string_view document);

// The built-in policy, read at first use and kept for the life of the process.
const AppConfigPolicy& app_config_policy();

}  // namespace brelto::app_config
