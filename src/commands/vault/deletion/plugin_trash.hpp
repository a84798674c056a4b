#pragma once
// trash_plugin_note: a plugin discards a note (or folder) without
// destroying it. It moves into the vault's `.trash` folder under a name
// that starts with a millisecond stamp, and the reply is its new
// vault-relative path, "/"-separated.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "base/result.hpp"

namespace brelto::commands {

// The number of names tried inside `.trash` before giving up.
inline constexpr unsigned kTrashNameAttempts = 1000;

// `path` must exist inside the vault `vault_path` names (blank: the active
// vault). Besides the boundary's refusals, fails with
// "brelto:trash:invalid-name: ...", "brelto:trash:io: ..." or
// "brelto:trash:collision: ..."; a failure leaves the note where it was.
Result<std::string> trash_plugin_note(const std::string& path, const std::optional<std::string>& vault_path);

// The same with the clock that gives the stamp (tests fix it).
using SystemClockReading = std::function<std::chrono::system_clock::time_point()>;
Result<std::string> trash_plugin_note(const std::string& path, const std::optional<std::string>& vault_path,
                                      const SystemClockReading& now);

}  // namespace brelto::commands
