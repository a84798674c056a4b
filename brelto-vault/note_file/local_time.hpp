#pragma once
// Frontmatter times: RFC 3339 in the platform's local zone, whole seconds and
// a numeric offset with a colon (never `Z`), e.g. 2025-03-14T09:26:53+01:00.

#include <ctime>
#include <string>

namespace brelto::note_file {

std::string local_time_rfc3339();

// The same text for a given instant.
std::string local_time_rfc3339_at(std::time_t seconds);

}  // namespace brelto::note_file
