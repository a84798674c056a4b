/*
 * Builds the page-facing error text by joining the fixed prefix, the code and the message.
 */
#include "plugins/plugin_error.hpp"

namespace brelto::plugins {

std::string PluginError::text() const {
  std::string out = "brelto:plugin:";
  out.append(code);
  out.append(": ");
  out.append(message);
  return out;
}

}  // namespace brelto::plugins
