// Prints the global API scripts as a JSON array of {name, property, text},
// for the check that runs them under Node.

#include <cstdio>

#include <nlohmann/json.hpp>

#include "platform/permissions/global_api_scripts.hpp"

int main() {
  nlohmann::ordered_json scripts = nlohmann::ordered_json::array();
  for (const auto& script : brelto::platform::global_api_scripts()) {
    scripts.push_back({{"name", script.name}, {"property", script.property}, {"text", script.text}});
  }
  const std::string out = scripts.dump();
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
