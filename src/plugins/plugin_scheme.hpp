#pragma once
// The handler of the `breltoplugin` URI scheme: the files of installed
// plugins, looked up afresh on every request (nothing cached, answers
// marked no-store), every failure answered in plain text.

#include <string>
#include <string_view>

#include "platform/host.hpp"

namespace brelto::plugins {

inline constexpr std::string_view kPluginScheme = "breltoplugin";

// The Access-Control-Allow-Origin value: the request's first Origin header
// when it holds only tabs and printable ASCII, otherwise "*".
std::string plugin_allow_origin(const platform::SchemeRequest& request);

// Answers through `respond` once, before it returns.
void serve_plugin_request(platform::AppHandle& app, platform::SchemeRequest request, platform::SchemeResponder respond);

}  // namespace brelto::plugins
