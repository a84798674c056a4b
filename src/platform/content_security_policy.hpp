#pragma once
// The page's content-security policy: the production directive map, the
// development policy text, the directives the framework must send exactly as
// configured, and the policy text an HTML answer carries.

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/page_files.hpp"

namespace brelto::platform {

// Directive name to its sources, separated by single spaces. Unordered: the
// written order may differ between runs; the meaning does not.
using CspDirectiveMap = std::unordered_map<std::string, std::string>;

// The analytics hosts the page reaches, each used as an HTTPS origin.
inline constexpr std::string_view kAnalyticsIngestUs = "https://us.i.posthog.com";
inline constexpr std::string_view kAnalyticsIngestEu = "https://eu.i.posthog.com";
inline constexpr std::string_view kAnalyticsAssetsUs = "https://us-assets.i.posthog.com";
inline constexpr std::string_view kAnalyticsAssetsEu = "https://eu-assets.i.posthog.com";

CspDirectiveMap production_csp();
std::string development_csp();
std::vector<std::string> csp_exempt_directives();

// "name sources; name sources" in the order the map yields them.
std::string write_csp(const CspDirectiveMap& directives);

// The policy sent with a served HTML file: the page's script hashes added to
// "script-src" and its style hashes to "style-src", except where `exempt`
// names the directive (exact, case-sensitive).
std::string csp_for_html(CspDirectiveMap directives, std::span<const std::string> exempt,
                         std::span<const PageCspHash> hashes);

}  // namespace brelto::platform
