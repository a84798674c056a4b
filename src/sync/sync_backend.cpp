/*
 * Formats sync errors for display, and turns '/'-separated paths into URL path form by
 * percent-encoding each segment on its own.
 */
#include "sync/sync_backend.hpp"

namespace brelto::sync {

std::string SyncError::display() const {
  switch (kind) {
    case Kind::Network:
      return "network error: " + text;
    case Kind::ManifestChanged:
      return "remote manifest changed during sync";
    case Kind::Io:
      return "io error: " + text;
    case Kind::Config:
      return "configuration error: " + text;
  }
  // Only a kind outside the four named cases gets here; it is shown as its bare text.
  return text;
}

std::string percent_encode_segment(std::string_view segment) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(segment.size());
  for (const char c : segment) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
    if (unreserved) {
      out.push_back(c);
    } else {
      out.push_back('%');
      // High nibble first, then low, in upper case: a space (0x20) becomes "%20", and 'é' in UTF-8
      // becomes "%C3%A9".
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0F]);
    }
  }
  return out;
}

std::string percent_encode_path(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    // A substr length of npos takes the rest. Example: "a//b c" splits into "a", "", "b c" and is
    // rejoined as "a//b%20c".
    out += percent_encode_segment(path.substr(start, slash == std::string_view::npos ? slash : slash - start));
    if (slash == std::string_view::npos) break;
    out.push_back('/');
    start = slash + 1;
  }
  return out;
}

}  // namespace brelto::sync
