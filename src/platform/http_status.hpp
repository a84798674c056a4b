#pragma once
// The standard reason phrases of HTTP status codes.

#include <string>
#include <string_view>

namespace brelto::platform {

// "Not Found" for 404; empty for a code without a standard phrase.
std::string_view http_reason_phrase(int status);

// "HTTP 404 Not Found"; "HTTP 599" when the code has no phrase.
std::string http_status_text(int status);

}  // namespace brelto::platform
