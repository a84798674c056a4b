#pragma once
// Which attachment files the notes of a vault still refer to. Notes are read
// as plain text, Markdown is not parsed: a target found by one of four
// patterns anywhere in a note (inline links and images, reference
// definitions, wikilinks and embeds, HTML src and href attributes) counts,
// in a code block or the frontmatter too. Nothing is cached: every call
// looks at what is on disk.
//
// Attachment keys are vault-relative texts ("/" separators) in full Unicode
// lower case, so letter case never matters when a reference is compared
// with a file.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "base/result.hpp"

namespace brelto::attachments {

// The message key of a collection that met a note it could not read as
// UTF-8 text.
inline constexpr std::string_view kUnreadableNoteKey = "attachments.cleanup.error.unreadable";

using AttachmentKeys = std::unordered_set<std::string>;

// What one note refers to.
struct AttachmentRefs {
  // Keys of the targets that resolve into an attachments folder.
  AttachmentKeys paths;
  // Targets without a "/" (bare file names), lower-cased: whether one names
  // an attachment is decided over the whole vault.
  AttachmentKeys names;
};

// The working record of one note's resolution: the sets it adds to, the
// vault root and the note's folder (vault-relative, "/" separators, empty
// at the root).
struct AttachmentRefContext {
  AttachmentKeys& paths;
  AttachmentKeys& names;
  const std::filesystem::path& vault_root;
  std::string_view note_folder;
};

// Adds what one captured target refers to: its bare name to `names` when it
// has no "/", and its resolved path to `paths` when that lies in an
// attachments folder. The target is trimmed and unwrapped from angle
// brackets, percent escapes ("%" and two hex digits) are decoded, a query or
// fragment is cut off, "\" is read as "/", URLs are dropped, and it is
// resolved against the note's folder, or against the vault root when it
// begins with "attachments/" or "/" or is an absolute path into the vault.
// A target that climbs out of the vault or names nothing is dropped.
void resolve_attachment_ref(const AttachmentRefContext& context, std::string_view target);

// The references of one note. Text that is not valid UTF-8 refers to
// nothing.
AttachmentRefs extract_attachment_refs(const std::filesystem::path& vault_root, const std::filesystem::path& note_path,
                                       std::string_view note_text);

// A note's whole text; none when it cannot be read or is not valid UTF-8.
std::optional<std::string> read_note_text(const std::filesystem::path& note_path);

// The keys of every attachment file some note of the vault refers to: the
// notes' paths, and for each bare name that exactly one file of the whole
// vault bears (letter case ignored) the attachment of that name. A note that
// cannot be read fails the whole collection with kUnreadableNoteKey.
Result<AttachmentKeys> collect_attachment_references(const std::filesystem::path& vault_root);

}  // namespace brelto::attachments
