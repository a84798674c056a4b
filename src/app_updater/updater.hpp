#pragma once
// The updater built for one check or download: the resolved endpoints in
// place of the configured one, the configured public key, the running
// version. Its check fetches the first endpoint that answers with readable
// metadata and reports whether it offers a newer version.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_updater/minisign.hpp"
#include "app_updater/update_metadata.hpp"
#include "base/result.hpp"
#include "platform/update_sources.hpp"
#include "platform/web_url.hpp"

namespace brelto::app_updater {

// The updater's own User-Agent, on metadata and package requests.
std::string updater_user_agent();

struct Updater {
  std::vector<platform::WebUrl> endpoints;
  MinisignPublicKey public_key;
  std::string current_version;
  std::string install_mode = "passive";
};

// "Failed to configure updater endpoints: {}" for an empty list or an
// address that is not http or https; "Failed to build updater: {}" for a
// public key that is not one.
Result<Updater> build_updater_with_endpoints(std::string_view current_version,
                                             std::vector<platform::WebUrl> endpoints,
                                             const platform::UpdateSources& sources);

// The check; the error is the updater's own text.
Result<std::optional<AvailableUpdate>> check_updater(const Updater& updater);

// Whether the app is updated by a package manager instead:
// "flatpak-managed" or "store-managed".
Status refuse_managed_install(const platform::UpdateSources& sources);

}  // namespace brelto::app_updater
