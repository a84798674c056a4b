// What a second launch sends the running instance over its socket, and the
// deep link read from the launch it describes: a launch read back encodes
// to bytes that read to the same launch; a deep link is a URL of our own
// scheme without white space.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/deep_link.hpp"
#include "platform/single_instance.hpp"
#include "support/fuzz_support.hpp"

namespace platform = brelto::platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  brelto::fuzz::quiet_logging();
  const std::string_view bytes = brelto::fuzz::as_text(data, size);
  auto launch = platform::decode_forwarded_launch(bytes);
  if (!launch) return 0;
  const std::string encoded = platform::encode_forwarded_launch(*launch);
  BRELTO_FUZZ_CHECK(encoded.find('\n') == std::string::npos);
  auto again = platform::decode_forwarded_launch(encoded);
  BRELTO_FUZZ_CHECK(again.has_value());
  BRELTO_FUZZ_CHECK(again->args == launch->args && again->cwd == launch->cwd);
  BRELTO_FUZZ_CHECK(platform::encode_forwarded_launch(*again) == encoded);

  if (auto link = platform::deep_link_from_args(launch->args, {"brelto"})) {
    BRELTO_FUZZ_CHECK(launch->args.size() == 2 && *link == launch->args[1]);
    BRELTO_FUZZ_CHECK(platform::url_scheme(*link) == std::string("brelto"));
    for (char c : *link) BRELTO_FUZZ_CHECK(static_cast<unsigned char>(c) > 0x20 && c != 0x7f);
  }
  return 0;
}
