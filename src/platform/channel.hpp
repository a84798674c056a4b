#pragma once
// A channel the page hands to a command so the command can send it messages
// while it runs (progress, for example). In the arguments it is an object
// {"channel": N}; messages go through `AppHandle::send_to_channel`.

#include <cstdint>
#include <string_view>
#include <tuple>

#include "json/record_fields.hpp"

namespace brelto::platform {

struct ChannelRef {
  std::uint64_t id = 0;
};

}  // namespace brelto::platform

namespace brelto::json {
template <>
struct Record<platform::ChannelRef> {
  static constexpr std::string_view name = "ChannelRef";
  static constexpr auto fields = std::tuple{field("channel", &platform::ChannelRef::id)};
};
}  // namespace brelto::json
