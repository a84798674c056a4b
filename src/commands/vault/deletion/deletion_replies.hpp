#pragma once
// The reply of delete_note and the JSON form of the sweep's counts.

#include <string>

#include "commands/vault/deletion/attachment_sweep.hpp"
#include "json/record_fields.hpp"

namespace brelto::commands {

struct DeleteNoteReply {
  // The full path of the deleted note, spelled as the boundary check gave it.
  std::string path;
  AttachmentSweepOutcome attachments;
};

}  // namespace brelto::commands

namespace brelto::json {

template <>
struct Record<commands::AttachmentSweepOutcome> {
  using Outcome = commands::AttachmentSweepOutcome;
  static constexpr std::string_view name = "AttachmentSweepOutcome";
  static constexpr auto fields = std::tuple{field("deleted", &Outcome::deleted), field("kept", &Outcome::kept),
                                            field("failed", &Outcome::failed),
                                            field("stranded", &Outcome::stranded)};
};

template <>
struct Record<commands::DeleteNoteReply> {
  using Reply = commands::DeleteNoteReply;
  static constexpr std::string_view name = "DeleteNoteReply";
  static constexpr auto fields = std::tuple{field("path", &Reply::path), field("attachments", &Reply::attachments)};
};

}  // namespace brelto::json
