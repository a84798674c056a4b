#pragma once
// One GET of a small document (a releases list, an update metadata file)
// through the HTTP client's download, its body gathered up to a cap.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/http_client.hpp"

namespace brelto::app_updater {

struct FetchedDocument {
  int status = 0;
  std::string body;  // empty unless the status is 2xx
};

enum class FetchFailure { Request, Body };

struct FetchError {
  FetchFailure kind;
  std::string message;
};

tl::expected<FetchedDocument, FetchError> fetch_document(const std::string& url, const std::string& user_agent,
                                                         std::vector<platform::HttpHeader> headers,
                                                         std::chrono::milliseconds total_timeout,
                                                         std::size_t max_bytes);

// "HTTP status client error (403 Forbidden) for url (https://…)", the way
// a status error names the status and the address.
std::string status_error_text(int status, const std::string& url);

}  // namespace brelto::app_updater
