#pragma once
// The plugin registry: one JSON document at a fixed https address listing
// the plugins the page can offer, fetched within a size cap and checked as
// a whole (a faulty document gives no entries at all), and the staging of
// one listed plugin's archive in the per-user cache folder.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tl/expected.hpp>
#include <vector>

#include "json/record_fields.hpp"

namespace brelto::plugins {

inline constexpr std::size_t kRegistryMaxBytes = 2097152;
inline constexpr std::size_t kStagedArchiveMaxBytes = 33554432;
inline constexpr std::string_view kPluginStagingFolderName = "plugin-staging";

struct RegistryEntry {
  std::string id;
  std::string name;
  std::string version;
  std::string min_app_version;
  std::string download_url;
  std::optional<std::string> author;
  std::optional<std::string> description;
  std::optional<std::string> homepage;
  std::optional<std::string> icon;
  std::vector<std::string> permissions;
  std::optional<std::string> release_notes;
  // The archive's SHA-256 (hex) when the registry lists one under
  // "sha256"; checked on staging, never shown to the page.
  std::optional<std::string> sha256;
};

struct RegistryError {
  std::string code;
  std::string message;
  // "brelto:plugin-registry:{code}: {message}"
  std::string text() const;
};

template <class T>
using RegistryResult = tl::expected<T, RegistryError>;

// The entries of a registry document, checked and trimmed; pure.
RegistryResult<std::vector<RegistryEntry>> validate_registry_document(std::string_view text);

// The registry's HTTP settings for one download.
struct RegistryHttpClient {
  std::string user_agent;
  std::chrono::seconds timeout{20};
  std::string ca_file;  // tests only
};
RegistryHttpClient registry_http_client(std::chrono::seconds timeout);

// GETs `url` (an https URL; redirects only to https) and reads its 2xx body
// within `limit` bytes. Failures: `request_code` before a response
// (`status_message` is not used), `request_code` with "{status_word} {}"
// for another status, `body_code` for a body past the limit or a failed
// read.
struct CappedDownload {
  std::string_view request_code;
  std::string_view status_template;  // "the registry answered {}"
  std::size_t limit = 0;
  std::string_view body_code;
};
RegistryResult<std::string> download_capped(const RegistryHttpClient& client, const std::string& url,
                                            const CappedDownload& rules);

// The registry at the built-in address (or the tests' one).
RegistryResult<std::vector<RegistryEntry>> fetch_registry_document();
RegistryResult<std::vector<RegistryEntry>> fetch_registry_document_at(const std::string& address);

// id "-" version ".zip", every character but ASCII letters, digits, "-"
// and "." replaced by one "-".
std::string staged_archive_name(std::string_view id, std::string_view version);

// The file a staging writes: the readable name, with a short digest of the
// exact id and version before ".zip" so two entries whose readable names
// coincide (a_b and a-b) never share a file.
std::string staged_archive_file_name(std::string_view id, std::string_view version);

struct StagedPlugin {
  std::string path;
  std::string id;
  std::string version;
};

// Downloads the archive of the registry entry `id` (byte for byte) into
// `cache_folder`/plugin-staging, written under a temp name and renamed
// into place only when complete.
RegistryResult<StagedPlugin> stage_registry_plugin(const std::vector<RegistryEntry>& entries,
                                                   const std::filesystem::path& cache_folder, std::string_view id);

// Deletes a file lying (lexically) inside `cache_folder`/plugin-staging; a
// missing file counts as deleted.
RegistryResult<void> discard_staged_archive(const std::filesystem::path& cache_folder, std::string_view path);

// Tests only: another registry address and the CA file the registry
// client trusts.
struct PluginRegistryTestHooks {
  std::string address;
  std::string ca_file;
};
void set_plugin_registry_test_hooks(std::optional<PluginRegistryTestHooks> hooks);

}  // namespace brelto::plugins

template <>
struct brelto::json::Record<brelto::plugins::RegistryEntry> {
  using R = brelto::plugins::RegistryEntry;
  static constexpr std::string_view name = "RegistryEntry";
  static constexpr auto fields = std::tuple{field("id", &R::id),
                                            field("name", &R::name),
                                            field("version", &R::version),
                                            field("minAppVersion", &R::min_app_version),
                                            field("downloadUrl", &R::download_url),
                                            field("author", &R::author).defaulted(),
                                            field("description", &R::description).defaulted(),
                                            field("homepage", &R::homepage).defaulted(),
                                            field("icon", &R::icon).defaulted(),
                                            field("permissions", &R::permissions).defaulted(),
                                            field("releaseNotes", &R::release_notes).defaulted()};
};
