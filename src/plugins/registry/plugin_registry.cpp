/*
 * Reads and checks the plugin registry document, downloads it and plugin archives within byte
 * caps, and manages staged archives in the cache folder. validate_registry_document reads the text
 * twice, once as the typed document and once for each entry's optional digest, then checks every
 * entry before trimming any. fetch_registry_document picks the address (built-in or the test
 * hook's), download_capped does the GET with a running size check, and the body is validated.
 * stage_registry_plugin downloads one listed archive, checks its digest when one is listed and
 * writes it under a collision-free name. The test hooks are one process-wide value guarded by a
 * mutex.
 */
#include "plugins/registry/plugin_registry.hpp"

#include <fmt/core.h>

#include <mutex>
#include <set>
#include <utility>

#include "base/atomic_file.hpp"
#include "base/digest.hpp"
#include "base/text.hpp"
#include "json/record.hpp"
#include "log/log.hpp"
#include "platform/http_client.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace brelto::plugins {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kRegistryLogTarget = "brelto_lib::plugin_registry";
// Entries keep at most this many permissions; extras are dropped, not refused.
constexpr std::size_t kRegistryKeptPermissions = 32;
constexpr std::size_t kRegistryKeptNoteChars = 4000;
// A permission id must be 1 to 64 bytes or the whole document is refused.
constexpr std::size_t kRegistryPermissionMaxBytes = 64;

struct RegistryDocument {
  // Only version 1 is accepted by validate_registry_document.
  std::uint32_t version = 0;
  std::vector<RegistryEntry> plugins;
};

// An entry's archive digest, read beside the entry's own fields.
struct RegistryEntryDigest {
  std::optional<std::string> sha256;
};
struct RegistryDigests {
  std::vector<RegistryEntryDigest> plugins;
};

// Function-local statics give the hooks and their lock one instance each, made on first use.
std::mutex& registry_hooks_lock() {
  static std::mutex lock;
  return lock;
}
std::optional<PluginRegistryTestHooks>& registry_hooks() {
  static std::optional<PluginRegistryTestHooks> hooks;
  return hooks;
}

tl::unexpected<RegistryError> registry_fail(std::string_view code, std::string message) {
  return tl::unexpected(RegistryError{std::string(code), std::move(message)});
}

// The first `count` Unicode scalar values of valid UTF-8 text.
std::string first_scalars(const std::string& text, std::size_t count) {
  // The lead byte gives each sequence's length, e.g. "héllo" with count 2 takes "h" (1 byte) and
  // "é" (2 bytes), so at is 3 and the result is "hé"; min keeps substr within the text.
  std::size_t at = 0;
  for (std::size_t seen = 0; at < text.size() && seen < count; ++seen) {
    const auto lead = static_cast<unsigned char>(text[at]);
    at += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  }
  return text.substr(0, std::min(at, text.size()));
}

bool staged_name_keeps(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Made valid first, then each sequence is kept only if it is a single allowed ASCII byte; any
// other sequence becomes one "-", e.g. "été" becomes "-t-" and "a_b" becomes "a-b".
std::string staged_name_part(std::string_view text) {
  std::string out;
  const std::string valid = text::utf8_lossy(text);
  std::size_t at = 0;
  while (at < valid.size()) {
    const auto lead = static_cast<unsigned char>(valid[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    out += staged_name_keeps(static_cast<char32_t>(lead)) && length == 1 ? valid[at] : '-';
    at += length;
  }
  return out;
}

fs::path staging_folder_of(const fs::path& cache_folder) { return cache_folder / kPluginStagingFolderName; }

// Drops "." and resolves ".." against the component before it, without
// asking the file system.
std::vector<std::string> lexical_components(const fs::path& path) {
  std::vector<std::string> parts;
  for (const auto& part : path) {
    const std::string text = part.string();
    if (text == "." || text.empty()) continue;
    if (text == "..") {
      // ".." pops the previous part but never the root "/" and is dropped when nothing precedes
      // it, e.g. "/a/../../b" gives ["/", "b"] and "../c" gives ["c"].
      if (!parts.empty() && parts.back() != "/") parts.pop_back();
      continue;
    }
    parts.push_back(text);
  }
  return parts;
}

}  // namespace

}  // namespace brelto::plugins

template <>
struct brelto::json::Record<brelto::plugins::RegistryDocument> {
  using R = brelto::plugins::RegistryDocument;
  static constexpr std::string_view name = "RegistryDocument";
  static constexpr auto fields = std::tuple{field("version", &R::version), field("plugins", &R::plugins)};
};

template <>
struct brelto::json::Record<brelto::plugins::RegistryDigests> {
  using R = brelto::plugins::RegistryDigests;
  static constexpr std::string_view name = "RegistryDigests";
  // A missing "plugins" reads as empty, which then matches the document's count only when it has
  // no entries.
  static constexpr auto fields = std::tuple{field("plugins", &R::plugins).defaulted()};
};

// Any entry form reads; only an object's string "sha256" is kept.
template <>
struct brelto::json::Codec<brelto::plugins::RegistryEntryDigest> {
  // Any value is consumed, so a non-object or digest-less entry neither fails the digest pass nor
  // shifts the indexes.
  template <class Src>
  static bool read(Src& src, brelto::plugins::RegistryEntryDigest& out) {
    Value entry;
    if (!src.read_value(entry)) return false;
    if (entry.is_object()) {
      if (auto digest = entry.find("sha256"); digest != entry.end() && digest->is_string()) {
        out.sha256 = digest->get<std::string>();
      }
    }
    return true;
  }
  template <class Out>
  static void write(Out& out, const brelto::plugins::RegistryEntryDigest&) {
    // Digests are only read; writing gives null.
    out.write_null();
  }
};

namespace brelto::plugins {

std::string RegistryError::text() const { return fmt::format("brelto:plugin-registry:{}: {}", code, message); }

RegistryResult<std::vector<RegistryEntry>> validate_registry_document(std::string_view text) {
  auto document = json::read<RegistryDocument>(text);
  if (!document) return registry_fail("invalid-document", std::move(document).error());
  if (document->version != 1) {
    return registry_fail("unsupported-version",
                         fmt::format("the registry is schema {} and this build understands {}", document->version, 1));
  }
  // The document read as a whole already; the object form's digests.
  if (auto digests = json::read<RegistryDigests>(text); digests && digests->plugins.size() == document->plugins.size()) {
    // Indexes line up because both reads walk the same "plugins" array; when the second read fails
    // or the counts differ, no digest is set.
    for (std::size_t i = 0; i < digests->plugins.size(); ++i) document->plugins[i].sha256 = digests->plugins[i].sha256;
  }
  std::set<std::string> seen;
  for (const auto& entry : document->plugins) {
    // Only the emptiness check trims; duplicates below compare ids exactly, so "a" and " a" are
    // different ids.
    if (text::trim_white_space(entry.id).empty()) return registry_fail("invalid-entry", "an entry has no id");
    if (!seen.insert(entry.id).second) return registry_fail("duplicate-id", fmt::format("\"{}\" appears twice", entry.id));
    if (!entry.download_url.starts_with("https://")) {
      return registry_fail("insecure-download", fmt::format("\"{}\" is not an https URL", entry.download_url));
    }
    for (const auto& permission : entry.permissions) {
      // Every listed permission is checked, including those later cut off by the 32-entry trim.
      if (permission.empty() || permission.size() > kRegistryPermissionMaxBytes) {
        return registry_fail("invalid-entry", fmt::format("\"{}\" lists a permission that is not an id", entry.id));
      }
    }
  }
  // Trimming runs only after every entry passed, so a faulty document yields an error and no
  // entries.
  for (auto& entry : document->plugins) {
    if (entry.permissions.size() > kRegistryKeptPermissions) entry.permissions.resize(kRegistryKeptPermissions);
    if (entry.release_notes) *entry.release_notes = first_scalars(*entry.release_notes, kRegistryKeptNoteChars);
  }
  return std::move(document->plugins);
}

RegistryHttpClient registry_http_client(std::chrono::seconds timeout) {
  RegistryHttpClient client;
  client.user_agent = std::string("brelto/") + BRELTO_SERVICES_VERSION;
  client.timeout = timeout;
  std::lock_guard hold(registry_hooks_lock());
  // The CA file comes only from the test hooks; otherwise it stays empty.
  if (registry_hooks()) client.ca_file = registry_hooks()->ca_file;
  return client;
}

RegistryResult<std::string> download_capped(const RegistryHttpClient& client, const std::string& url,
                                            const CappedDownload& rules) {
  platform::HttpDownloadRequest request;
  request.url = url;
  request.user_agent = client.user_agent;
  request.total_timeout = client.timeout;
  request.connect_timeout = client.timeout;
  request.https_redirects_only = true;
  request.ca_file = client.ca_file;
  std::string body;
  bool over = false;
  // Checked on the bytes received, not on a Content-Length.
  auto keep = [&](std::string_view chunk) -> int {
    // Written as a subtraction because body never exceeds the limit: with a limit of 10, body at 8
    // and a 3-byte chunk, 3 > 2 sets over and returning EFBIG stops the transfer.
    if (chunk.size() > rules.limit - body.size()) {
      over = true;
      return EFBIG;
    }
    body.append(chunk);
    return 0;
  };
  auto answer = platform::http_download(request, keep);
  // Checked before the answer because stopping the transfer fails the download; this reports the
  // cap rather than that failure.
  if (over) {
    return registry_fail(rules.body_code, fmt::format("the download is larger than {} bytes", rules.limit));
  }
  if (!answer) {
    // Read failures during the body use the body code; all others happened before a usable
    // response.
    const bool body_failed = answer.error().kind == platform::HttpFailure::BodyRead;
    return registry_fail(body_failed ? rules.body_code : rules.request_code, answer.error().message);
  }
  if (answer->head.status < 200 || answer->head.status > 299) {
    // The template comes from the rules, so the format string is only known at run time.
    return registry_fail(rules.request_code, fmt::format(fmt::runtime(rules.status_template), answer->head.status));
  }
  return body;
}

RegistryResult<std::vector<RegistryEntry>> fetch_registry_document_at(const std::string& address) {
  if (!address.starts_with("https://")) {
    return registry_fail("insecure-registry", fmt::format("\"{}\" is not an https URL", address));
  }
  const auto client = registry_http_client(std::chrono::seconds(20));
  auto body = download_capped(client, address, {"unreachable", "the registry answered {}", kRegistryMaxBytes, "too-large"});
  if (!body) return tl::unexpected(std::move(body).error());
  // The body is made valid UTF-8 before checking, so invalid bytes become replacement characters
  // instead of failing the read.
  return validate_registry_document(text::utf8_lossy(*body));
}

RegistryResult<std::vector<RegistryEntry>> fetch_registry_document() {
  std::string address = BRELTO_PLUGIN_REGISTRY_URL;
  {
    std::lock_guard hold(registry_hooks_lock());
    // An empty hook address keeps the built-in one.
    if (registry_hooks() && !registry_hooks()->address.empty()) address = registry_hooks()->address;
  }
  return fetch_registry_document_at(address);
}

std::string staged_archive_name(std::string_view id, std::string_view version) {
  return fmt::format("{}-{}.zip", staged_name_part(id), staged_name_part(version));
}

std::string staged_archive_file_name(std::string_view id, std::string_view version) {
  std::string exact(id);
  exact.push_back('\0');
  exact.append(version);
  std::string name = staged_archive_name(id, version);
  // The NUL keeps the hashed input distinct for pairs such as ("a", "b-c") and ("a-b", "c"), whose
  // readable names are both "a-b-c.zip"; the 16 hex characters go just before ".zip".
  name.insert(name.size() - 4, "-" + sha256_hex(exact).substr(0, 16));
  return name;
}

RegistryResult<StagedPlugin> stage_registry_plugin(const std::vector<RegistryEntry>& entries,
                                                   const fs::path& cache_folder, std::string_view id) {
  const RegistryEntry* entry = nullptr;
  // Ids are unique after validation, so the first match is the only one.
  for (const auto& candidate : entries) {
    if (candidate.id == id) {
      entry = &candidate;
      break;
    }
  }
  if (entry == nullptr) return registry_fail("unknown-plugin", fmt::format("\"{}\" is not in the registry", id));
  // Checked again here because entries come from the caller, not only from
  // validate_registry_document.
  if (!entry->download_url.starts_with("https://")) {
    return registry_fail("insecure-download", fmt::format("\"{}\" is not an https URL", entry->download_url));
  }
  const auto client = registry_http_client(std::chrono::seconds(120));
  auto body = download_capped(client, entry->download_url,
                              {"download-failed", "the download answered {}", kStagedArchiveMaxBytes, "archive-too-large"});
  if (!body) return tl::unexpected(std::move(body).error());
  // The listed digest is lowercased before being compared with the hex digest of the downloaded
  // bytes; with no listed digest nothing is compared.
  if (entry->sha256 && ascii_lowercase(*entry->sha256) != sha256_hex(*body)) {
    return registry_fail("download-failed", "the download does not match the registry's sha256 digest");
  }

  const fs::path folder = staging_folder_of(cache_folder);
  std::error_code made;
  fs::create_directories(folder, made);
  if (made) return registry_fail("io", fmt::format("could not create {}: {}", folder.string(), made.message()));
  const fs::path target = folder / staged_archive_file_name(entry->id, entry->version);
  // Under a temp name first: a half-written archive never carries the
  // name install may be given.
  if (auto written = replace_file(target, *body); !written) {
    return registry_fail("io", fmt::format("could not write {}: {}", target.string(), written.error().code.message()));
  }
  log::info(kRegistryLogTarget, "plugin registry: staged {} {} ({} bytes)", entry->id, entry->version, body->size());
  // The path is returned as UTF-8, with invalid bytes replaced, for the page to send back to
  // install or discard.
  return StagedPlugin{text::utf8_lossy(target.string()), entry->id, entry->version};
}

RegistryResult<void> discard_staged_archive(const fs::path& cache_folder, std::string_view path) {
  const auto staging = lexical_components(staging_folder_of(cache_folder));
  const auto named = lexical_components(fs::path(std::string(path)));
  // Lexical prefix test, e.g. with staging ["/", "c", "plugin-staging"] the path
  // "/c/plugin-staging/../x.zip" gives ["/", "c", "x.zip"] and is refused.
  const bool inside = named.size() >= staging.size() && std::equal(staging.begin(), staging.end(), named.begin());
  if (!inside) return registry_fail("outside-staging", fmt::format("\"{}\" is not a staged archive", path));
  // The path as it reads, not as links inside it would lead: "a/../b"
  // climbing through a linked folder would leave the staging folder.
  fs::path file;
  for (const auto& part : named) file /= part;
  std::error_code kind;
  // symlink_status does not follow a link, so only a real folder is refused; a link that points to
  // a folder is not refused here.
  const auto status = fs::symlink_status(file, kind);
  if (fs::is_directory(status)) {
    return registry_fail("io", fmt::format("could not remove {}: {}", file.string(),
                                           std::make_error_code(std::errc::is_a_directory).message()));
  }
  // A missing file counts as already removed; any other error is reported.
  if (auto removed = remove_file(file); removed && removed != std::errc::no_such_file_or_directory) {
    return registry_fail("io", fmt::format("could not remove {}: {}", file.string(), removed.message()));
  }
  return {};
}

void set_plugin_registry_test_hooks(std::optional<PluginRegistryTestHooks> hooks) {
  // Clearing with nullopt restores the built-in address and an empty CA file.
  std::lock_guard hold(registry_hooks_lock());
  registry_hooks() = std::move(hooks);
}

}  // namespace brelto::plugins
