// The bytes of a registry document from the network, and a plugin's request
// URL, method and one header from the page. Whatever the bytes: a document
// passes whole with every entry within its limits, or fails with one known
// code; a staged archive's name is safe as a file name; a request that
// passes is http or https, has a host, carries no credentials, and its
// normalised URL passes again to itself.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "plugins/net/plugin_net_check.hpp"
#include "plugins/registry/plugin_registry.hpp"
#include "support/fuzz_support.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace plugins = brelto::plugins;

namespace {

bool known_registry_code(const std::string& code) {
  static const std::set<std::string> codes = {"invalid-document", "unsupported-version", "invalid-entry", "duplicate-id",
                                              "insecure-download"};
  return codes.count(code) == 1;
}

std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

bool safe_file_name(const std::string& name) {
  if (name.size() < 5 || !name.ends_with(".zip")) return false;
  for (char c : name) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!kept) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  brelto::fuzz::quiet_logging();
  const std::string bytes(brelto::fuzz::as_text(data, size));
  const std::string text = brelto::text::utf8_lossy(bytes);

  auto entries = plugins::validate_registry_document(text);
  if (entries) {
    std::set<std::string> ids;
    for (const auto& entry : *entries) {
      BRELTO_FUZZ_CHECK(!brelto::text::trim_white_space(entry.id).empty());
      BRELTO_FUZZ_CHECK(ids.insert(entry.id).second);
      BRELTO_FUZZ_CHECK(entry.download_url.starts_with("https://"));
      BRELTO_FUZZ_CHECK(entry.permissions.size() <= 32);
      for (const auto& permission : entry.permissions) {
        BRELTO_FUZZ_CHECK(!permission.empty() && permission.size() <= 64);
      }
      if (entry.release_notes) BRELTO_FUZZ_CHECK(scalar_count(*entry.release_notes) <= 4000);
      BRELTO_FUZZ_CHECK(safe_file_name(plugins::staged_archive_file_name(entry.id, entry.version)));
    }
  } else {
    BRELTO_FUZZ_CHECK(known_registry_code(entries.error().code));
  }

  // The parts of a request, NUL-separated: url, method, header name, value.
  const auto parts = brelto::fuzz::split_at_nul(bytes);
  plugins::PluginNetRequest request;
  request.url = std::string(parts.empty() ? std::string_view() : parts[0]);
  if (parts.size() > 1) request.method = std::string(parts[1]);
  if (parts.size() > 3) request.headers = std::map<std::string, std::string>{{std::string(parts[2]), std::string(parts[3])}};
  auto checked = plugins::validate_plugin_net_request(request);
  if (checked) {
    BRELTO_FUZZ_CHECK(checked->url.starts_with("http://") || checked->url.starts_with("https://"));
    BRELTO_FUZZ_CHECK(!checked->host.empty());
    for (const auto& [name, value] : checked->headers) {
      BRELTO_FUZZ_CHECK(name != "host" && name != "content-length");
      BRELTO_FUZZ_CHECK(value.find('\n') == std::string::npos && value.find('\r') == std::string::npos);
    }
    plugins::PluginNetRequest again;
    again.url = checked->url;
    auto second = plugins::validate_plugin_net_request(again);
    BRELTO_FUZZ_CHECK(second.has_value() && second->url == checked->url && second->host == checked->host);
  }
  return 0;
}
