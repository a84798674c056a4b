#pragma once
// Writing the headless host's output channel: one JSON object per line.
// A reply may run to tens of megabytes (a vault listing), so it is copied
// once, into its line, and the line goes out without another copy.

#include <string>
#include <string_view>

namespace brelto::platform {

// `{"id":<id>,"ok":<reply>}`: `id` and `reply` are JSON text already and go
// in as they are.
std::string ok_reply_line(std::string_view id, std::string_view reply);

// The line and its line break in one gathered write, retried after short
// writes and interruptions. False when the descriptor stops taking bytes.
bool write_line(int fd, std::string_view line);

}  // namespace brelto::platform
