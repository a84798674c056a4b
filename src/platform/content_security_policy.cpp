/*
 * Builds the page's content-security policy as text. production_csp fills an unordered map from
 * directive name to space-joined sources. write_csp renders any such map through
 * written_directives, so the written order follows the map's iteration. development_csp instead
 * builds an ordered list: three directives with extra local origins of its own, then nine copied
 * unchanged from the production map, which keeps those nine identical in both policies.
 * csp_for_html takes a map by value, appends the page's hashes to script-src and style-src unless
 * exempted, and writes the result.
 */
#include "platform/content_security_policy.hpp"

#include <algorithm>

namespace brelto::platform {

namespace {

// Puts one space before each source after the first, so {"a","b"} gives "a b" and an empty list
// gives an empty string; nothing is trimmed or de-duplicated.
std::string joined(std::initializer_list<std::string_view> sources) {
  std::string out;
  for (std::string_view source : sources) {
    if (!out.empty()) out += ' ';
    out += source;
  }
  return out;
}

// The three forms of the plugin origin, always listed together, in the font, image, script and
// style-elem directives of both policies.
constexpr std::string_view kPluginSchemes[] = {"breltoplugin:", "http://breltoplugin.localhost",
                                               "https://breltoplugin.localhost"};

// Both analytics ingest hosts are included here as well as in script-src.
std::string connect_sources() {
  return joined({"'self'", "ipc:", "http://ipc.localhost", "data:", "asset:", "http://asset.localhost", "blob:",
                 "ws://localhost:9710", "ws://127.0.0.1:9710", "ws://localhost:9711", "ws://127.0.0.1:9711",
                 kAnalyticsIngestUs, kAnalyticsIngestEu});
}

// "name sources; name sources", in the order given.
template <class Directives>
std::string written_directives(const Directives& directives) {
  // "; " goes only between entries, and each entry is name, one space, sources: {{"a","x
  // y"},{"b","z"}} gives "a x y; b z". An empty sources string still leaves a space after the
  // name.
  std::string out;
  for (const auto& [name, sources] : directives) {
    if (!out.empty()) out += "; ";
    out += name;
    out += ' ';
    out += sources;
  }
  return out;
}

}  // namespace

// emplace never overwrites, but each name here is distinct, so every call inserts; the map ends
// with twelve directives.
CspDirectiveMap production_csp() {
  CspDirectiveMap map;
  map.emplace("connect-src", connect_sources());
  map.emplace("default-src", joined({"'self'", "ipc:", "http://ipc.localhost"}));
  map.emplace("font-src", joined({"'self'", kPluginSchemes[0], kPluginSchemes[1], kPluginSchemes[2], "data:",
                                  "vuvarerizi:", "http://vuvarerizi.localhost", "https://vuvarerizi.localhost"}));
  map.emplace("frame-src", joined({"'self'", "asset:", "http://asset.localhost", "data:"}));
  map.emplace("img-src", joined({"'self'", "asset:", "http://asset.localhost", kPluginSchemes[0], kPluginSchemes[1],
                                 kPluginSchemes[2], "data:", "blob:", "https:"}));
  map.emplace("media-src", joined({"'self'", "asset:", "http://asset.localhost", "data:", "blob:", "https:"}));
  map.emplace("object-src", joined({"'self'", "asset:", "http://asset.localhost"}));
  map.emplace("script-src", joined({"'self'", "'wasm-unsafe-eval'", kPluginSchemes[0], kPluginSchemes[1],
                                    kPluginSchemes[2], kAnalyticsIngestUs, kAnalyticsIngestEu, kAnalyticsAssetsUs,
                                    kAnalyticsAssetsEu}));
  map.emplace("style-src", joined({"'self'", "'unsafe-inline'"}));
  map.emplace("style-src-attr", joined({"'unsafe-inline'"}));
  map.emplace("style-src-elem", joined({"'self'", "'unsafe-inline'", kPluginSchemes[0], kPluginSchemes[1],
                                        kPluginSchemes[2]}));
  map.emplace("worker-src", joined({"'self'", "blob:"}));
  return map;
}

std::string development_csp() {
  // One production map supplies every copied directive below.
  const CspDirectiveMap production = production_csp();
  std::vector<std::pair<std::string_view, std::string>> directives = {
      {"default-src", joined({"'self'", "ipc:", "http://ipc.localhost", "http://localhost:5202",
                              "http://127.0.0.1:5202", "asset:", "http://asset.localhost", "data:", "blob:",
                              "https:"})},
      {"script-src", joined({"'self'", "'unsafe-inline'", "'unsafe-eval'", "http://localhost:5202",
                             "http://127.0.0.1:5202", kPluginSchemes[0], kPluginSchemes[1], kPluginSchemes[2],
                             kAnalyticsIngestUs, kAnalyticsIngestEu, kAnalyticsAssetsUs, kAnalyticsAssetsEu})},
      {"connect-src", joined({"'self'", "ipc:", "http://ipc.localhost", "http://localhost:5202",
                              "http://127.0.0.1:5202", "data:", "asset:", "http://asset.localhost", "blob:",
                              "ws://localhost:5202", "ws://127.0.0.1:5202", "ws://localhost:9710",
                              "ws://127.0.0.1:9710", "ws://localhost:9711", "ws://127.0.0.1:9711",
                              kAnalyticsIngestUs, kAnalyticsIngestEu})},
  };
  // These nine plus the three above name all twelve production directives. at() throws
  // std::out_of_range if one of these names is missing from production_csp.
  for (std::string_view name : {"worker-src", "img-src", "style-src", "style-src-elem", "style-src-attr", "font-src",
                                "media-src", "object-src", "frame-src"}) {
    directives.emplace_back(name, production.at(std::string(name)));
  }
  return written_directives(directives);
}

// Only style-src is exempt, so csp_for_html adds no style hashes anywhere while script hashes
// still reach script-src.
std::vector<std::string> csp_exempt_directives() { return {"style-src"}; }

std::string write_csp(const CspDirectiveMap& directives) {
  return written_directives(directives);
}

std::string csp_for_html(CspDirectiveMap directives, std::span<const std::string> exempt,
                         std::span<const PageCspHash> hashes) {
  // Skips a directive that is exempt (exact string match) or absent from the map. Otherwise it
  // appends every hash of the matching kind, each after a space, in the order given: "'self'" with
  // script hashes h1 and h2 becomes "'self' h1 h2".
  auto add = [&](const std::string& name, CspHashKind kind) {
    if (std::find(exempt.begin(), exempt.end(), name) != exempt.end()) return;
    auto found = directives.find(name);
    if (found == directives.end()) return;
    for (const PageCspHash& hash : hashes) {
      if (hash.kind != kind) continue;
      found->second += ' ';
      found->second += hash.text;
    }
  };
  // Script hashes go only to script-src and style hashes only to style-src; style-src-elem and the
  // rest never receive hashes.
  add("script-src", CspHashKind::Script);
  add("style-src", CspHashKind::Style);
  return write_csp(directives);
}

}  // namespace brelto::platform
