/*
 * Fetches one document over HTTP by streaming its body into a string that refuses to grow past a
 * byte cap. Transport failures become a FetchError that says whether the request or the body
 * failed. A non-2xx status is not an error here: callers read the status and phrase it with
 * status_error_text.
 */
#include "app_updater/update_fetch.hpp"

#include <cerrno>

#include <fmt/core.h>

#include "platform/http_status.hpp"

namespace brelto::app_updater {

tl::expected<FetchedDocument, FetchError> fetch_document(const std::string& url, const std::string& user_agent,
                                                         std::vector<platform::HttpHeader> headers,
                                                         std::chrono::milliseconds total_timeout,
                                                         std::size_t max_bytes) {
  platform::HttpDownloadRequest request;
  request.url = url;
  request.user_agent = user_agent;
  request.headers = std::move(headers);
  // The one limit bounds both connecting and the whole exchange.
  request.connect_timeout = total_timeout;
  request.total_timeout = total_timeout;
  std::string body;
  auto response = platform::http_download(request, [&](std::string_view chunk) {
    // Returning EFBIG stops the download before the chunk is kept, so body never exceeds
    // max_bytes; a body exactly max_bytes long is accepted.
    if (body.size() + chunk.size() > max_bytes) return EFBIG;
    body.append(chunk);
    return 0;
  });
  if (!response) {
    // A body read failure and the cap both map to FetchFailure::Body; every other failure is a
    // Request failure.
    const bool body_failed = response.error().kind == platform::HttpFailure::BodyRead ||
                             response.error().kind == platform::HttpFailure::BodyTooLarge;
    return tl::unexpected(FetchError{body_failed ? FetchFailure::Body : FetchFailure::Request,
                                     std::move(response.error().message)});
  }
  FetchedDocument document;
  document.status = response->head.status;
  // The body is kept only when the client reports it as read; otherwise the document carries just
  // the status.
  if (response->body_read) document.body = std::move(body);
  return document;
}

std::string status_error_text(int status, const std::string& url) {
  // 503 is a server error, 404 a client error, and anything below 400 (such as 302) an unexpected
  // status.
  const char* kind = status >= 500 ? "server error" : status >= 400 ? "client error" : "unexpected status";
  return fmt::format("HTTP status {} ({}) for url ({})", kind, platform::http_status_text(status), url);
}

}  // namespace brelto::app_updater
