#pragma once
// The error value of every plugin operation: a fixed code word and an
// English message. The page sees its text form "brelto:plugin:<code>:
// <message>"; the plugin scheme answers with the message alone.

#include <string>
#include <string_view>
#include <utility>

#include <tl/expected.hpp>

namespace brelto::plugins {

namespace plugin_codes {
inline constexpr std::string_view kInvalidSource = "invalid-source";
inline constexpr std::string_view kUnsupportedArchive = "unsupported-archive";
inline constexpr std::string_view kMissingManifest = "missing-manifest";
inline constexpr std::string_view kTooLarge = "too-large";
inline constexpr std::string_view kInvalidManifest = "invalid-manifest";
inline constexpr std::string_view kUnreadable = "unreadable";
inline constexpr std::string_view kUnsafeId = "unsafe-id";
inline constexpr std::string_view kNotInstalled = "not-installed";
inline constexpr std::string_view kIo = "io";
}  // namespace plugin_codes

struct PluginError {
  // Always one of `plugin_codes`: a static text, never built at run time.
  std::string_view code;
  std::string message;

  // "brelto:plugin:<code>: <message>".
  std::string text() const;
};

template <class T>
using PluginResult = tl::expected<T, PluginError>;

inline tl::unexpected<PluginError> plugin_fail(std::string_view code, std::string message) {
  return tl::unexpected<PluginError>(PluginError{code, std::move(message)});
}

}  // namespace brelto::plugins
