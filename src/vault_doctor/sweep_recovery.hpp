#pragma once
// The recovery of interrupted repairs, the first step of every sweep: each
// planned journal entry puts its quarantine copy back over its note, then is
// marked restored so that no later sweep acts on it again.

#include <filesystem>
#include <vector>

#include "base/result.hpp"

namespace brelto::vault_doctor {

// Goes through every planned entry of the journal, whichever vault its note
// belongs to. An entry is restored when its copy exists and still has the
// original fingerprint and the note holds either the repaired text (the
// repair got as far as the replacement) or the original. A note that holds
// anything else was changed after the repair stopped; it is left alone and
// the entry marked abandoned. Returns the notes whose content was written
// back. Fails on the first copy that cannot be read, note that cannot be
// replaced or entry that cannot be marked.
Result<std::vector<std::filesystem::path>> recover_interrupted_repairs(const std::filesystem::path& doctor_root);

}  // namespace brelto::vault_doctor
