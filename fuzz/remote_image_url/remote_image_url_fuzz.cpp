// The URL gate of the remote image import, on URL texts from pasted content
// and on redirect targets: parsing, the normal form and the refusals.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "attachments/remote_image.hpp"
#include "platform/web_url.hpp"
#include "support/fuzz_support.hpp"

namespace attachments = brelto::attachments;
namespace platform = brelto::platform;

namespace {

constexpr std::string_view kFailurePrefix = "Remote image import failed: ";

// A parsed URL's text parses to the same text again.
void check_normal_form(const platform::WebUrl& url) {
  if (!url.is_http()) return;
  const std::string href = url.href();
  auto again = platform::parse_web_url(href);
  BRELTO_FUZZ_CHECK(again.has_value());
  BRELTO_FUZZ_CHECK(again->href() == href);
  BRELTO_FUZZ_CHECK(!url.host.empty());
  BRELTO_FUZZ_CHECK(!url.path.empty() && url.path.front() == '/');
  for (char c : href) BRELTO_FUZZ_CHECK(static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = brelto::fuzz::as_text(data, size);

  auto checked = attachments::check_remote_image_url(text);
  if (checked) {
    check_normal_form(*checked);
    // What passed passes again in its normal form, and names no address
    // the import may not reach.
    BRELTO_FUZZ_CHECK(attachments::check_remote_image_url(checked->href()).has_value());
    if (auto address = platform::parse_ip_address(checked->host)) {
      BRELTO_FUZZ_CHECK(attachments::is_publicly_routable(*address));
    }
    (void)attachments::remote_image_name(*checked, "png");
  } else {
    BRELTO_FUZZ_CHECK(checked.error().rfind(kFailurePrefix, 0) == 0);
  }

  // The same text as a redirect target.
  static const platform::WebUrl base = *platform::parse_web_url("http://images.test/a/b?q=1#f");
  if (auto resolved = platform::parse_web_url(text, &base)) check_normal_form(*resolved);
  return 0;
}
