/*
 * Reads and interprets plugin manifests. read_plugin_manifest_file checks existence and size from
 * metadata, then reads with a byte cap and verifies UTF-8 without parsing. read_manifest_values
 * parses that text as JSON and picks out the known keys. is_usable_plugin_id combines a length
 * bound with a whole-string match against the id pattern, which is compiled once and shared by
 * every caller.
 */
#include "plugins/plugin_manifest.hpp"

#include <limits>
#include <system_error>

#include <fmt/core.h>

#include "base/atomic_file.hpp"
#include "json/value.hpp"
#include "text/pattern.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace brelto::plugins {

namespace fs = std::filesystem;

namespace {

const text::Pattern& plugin_id_pattern() {
  // Compiled once, on first use, shared by every caller.
  static const text::Pattern pattern = [] {
    auto compiled = text::Pattern::compile(PLUGIN_ID_PATTERN);
    // The pattern is a constant, so a compile failure cannot depend on input; stopping here keeps
    // every later id check from quietly rejecting every id.
    if (!compiled) std::abort();  // PLUGIN_ID_PATTERN is a valid regex
    return std::move(*compiled);
  }();
  return pattern;
}

// Only a non-blank JSON string is kept, and it is kept as is: "  " gives nothing, while " x "
// keeps its spaces.
std::optional<std::string> manifest_text_value(const json::Value& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  const auto& text = it->get_ref<const std::string&>();
  if (text::trim_white_space(text).empty()) return std::nullopt;
  return text;
}

std::optional<std::int64_t> manifest_integer_value(const json::Value& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  // The reader keeps 2.0 and 1e3 as floating numbers: only integers count.
  if (it->is_number_unsigned()) {
    const auto value = it->get<std::uint64_t>();
    // An unsigned value above the signed maximum, such as 9223372036854775808, gives nothing
    // rather than wrapping to a negative number.
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  // Negative integers such as -1 arrive here and are kept.
  if (it->is_number_integer()) return it->get<std::int64_t>();
  return std::nullopt;
}

}  // namespace

bool is_usable_plugin_id(std::string_view id) {
  // The length bound is tested first: "a" matches the pattern but is still refused, and so is
  // anything longer than 64 bytes.
  if (id.size() < 2 || id.size() > 64) return false;
  bool whole = false;
  // The callback returns false to stop after the first match; the id is usable only if that match
  // spans byte 0 to its end.
  plugin_id_pattern().for_each_match(id, [&](const text::PatternMatch& match) {
    whole = match.whole().begin == 0 && match.whole().end == id.size();
    return false;
  });
  return whole;
}

PluginResult<std::string> read_plugin_manifest_file(const fs::path& manifest_path) {
  std::error_code error;
  const auto status = fs::status(manifest_path, error);
  if (error || !fs::exists(status)) {
    // not_a_directory arises when a parent component is a file; like a plain absence, it is
    // reported as a missing manifest.
    if (!error || error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) {
      return plugin_fail(plugin_codes::kMissingManifest, fmt::format("{} has no {}", manifest_path.parent_path().string(),
                                                                     kManifestFileName));
    }
    return plugin_fail(plugin_codes::kUnreadable,
                       fmt::format("could not inspect {}: {}", manifest_path.string(), error.message()));
  }
  // Only a regular file has a meaningful size; other kinds skip straight to the capped,
  // non-blocking read.
  if (fs::is_regular_file(status)) {
    const auto size = fs::file_size(manifest_path, error);
    if (!error && size > kMaxManifestBytes) {
      return plugin_fail(plugin_codes::kTooLarge,
                         fmt::format("{} is larger than {} bytes", manifest_path.string(), kMaxManifestBytes));
    }
  }
  // The cap holds even when the file grew since its size was read.
  ReadOptions options;
  options.non_blocking = true;
  // Reading one byte past the cap makes an oversize file detectable: 262145 bytes read means
  // too-large.
  options.at_most = kMaxManifestBytes + 1;
  auto bytes = read_file(manifest_path, options);
  if (!bytes) {
    return plugin_fail(plugin_codes::kUnreadable,
                       fmt::format("could not read {}: {}", manifest_path.string(), bytes.error().message()));
  }
  if (bytes->size() > kMaxManifestBytes) {
    return plugin_fail(plugin_codes::kTooLarge,
                       fmt::format("{} is larger than {} bytes", manifest_path.string(), kMaxManifestBytes));
  }
  if (!text::is_utf8(*bytes)) {
    return plugin_fail(plugin_codes::kInvalidManifest, fmt::format("{} is not UTF-8", manifest_path.string()));
  }
  return std::move(*bytes);
}

Result<ManifestValues> read_manifest_values(std::string_view manifest_text) {
  auto document = json::parse(manifest_text);
  // A JSON syntax error is passed up as is; the caller turns it into invalid-manifest.
  if (!document) return fail(std::move(document.error()));
  ManifestValues values;
  // A valid document that is not an object, such as [1], yields all fields empty, which install
  // then reports as having no id.
  if (!document->is_object()) return values;
  values.id = manifest_text_value(*document, "id");
  values.name = manifest_text_value(*document, "name");
  values.version = manifest_text_value(*document, "version");
  values.description = manifest_text_value(*document, "description");
  values.author = manifest_text_value(*document, "author");
  values.api_version = manifest_integer_value(*document, "apiVersion");
  values.min_app_version = manifest_text_value(*document, "minAppVersion");
  return values;
}

}  // namespace brelto::plugins
