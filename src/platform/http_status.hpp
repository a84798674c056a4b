#pragma once
// The standard reason phrases of HTTP status codes, for messages that name
// a status the way users read it ("502 Bad Gateway").

#include <optional>
#include <string>
#include <string_view>

namespace brelto::platform {

// The registered phrase ("Conflict" for 409), or none for a code without
// one.
std::optional<std::string_view> http_reason_phrase(int status);

// "502 Bad Gateway"; the code alone when it has no phrase ("599").
std::string http_status_text(int status);

}  // namespace brelto::platform
