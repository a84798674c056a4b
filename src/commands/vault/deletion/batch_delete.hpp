#pragma once
// batch_delete_notes and batch_delete_notes_async: a list of notes of a
// registered vault, removed for good. Every path is checked before any
// note goes; the first refusal is the reply and nothing is deleted.

#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace brelto::commands {

// With a non-blank `vault_path` that vault (and the attachment sweep),
// else the active vault. Replies with the paths actually deleted, in
// request order.
Result<std::vector<std::string>> batch_delete_notes(const std::vector<std::string>& paths,
                                                    const std::optional<std::string>& vault_path);

// The vault `vault_path` names (blank: the active vault); never sweeps
// attachments. Runs on the blocking pool, whose guard replies to an
// exception escaping the deletion loop as "Task panicked: " and its text.
Result<std::vector<std::string>> batch_delete_notes_async(const std::vector<std::string>& paths,
                                                          const std::optional<std::string>& vault_path);

}  // namespace brelto::commands
