#pragma once
// The `AGENTS.md` copies of earlier releases: never written, they only mark
// an existing file as one the current template may replace.

#include <string>
#include <vector>

namespace brelto::vault_lifecycle {

// Oldest first, byte for byte as those releases wrote them.
const std::vector<std::string>& superseded_agents_templates();

}  // namespace brelto::vault_lifecycle
