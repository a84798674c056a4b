// The references a note makes to attachments: the four patterns over the
// note's text and the resolution of every target they capture, and the
// resolution alone over each NUL-separated part of the input. The first
// byte picks the note's folder.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "attachments/attachment_refs.hpp"
#include "support/fuzz_support.hpp"
#include "text/utf8.hpp"

namespace attachments = brelto::attachments;

namespace {

// A key names a file below the root: no empty, "." or ".." segment, and an
// attachments folder among them.
void check_key(std::string_view key) {
  BRELTO_FUZZ_CHECK(brelto::text::is_utf8(key));
  bool in_attachments = false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = key.find('/', start);
    const std::string_view segment =
        key.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    BRELTO_FUZZ_CHECK(!segment.empty() && segment != "." && segment != "..");
    in_attachments = in_attachments || segment == "attachments";
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  BRELTO_FUZZ_CHECK(in_attachments);
}

void check_refs(const attachments::AttachmentRefs& refs) {
  for (const std::string& key : refs.paths) check_key(key);
  for (const std::string& name : refs.names) {
    BRELTO_FUZZ_CHECK(!name.empty() && name.find('/') == std::string::npos);
    BRELTO_FUZZ_CHECK(brelto::text::is_utf8(name));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  brelto::fuzz::quiet_logging();
  static const std::array<const char*, 4> kNotes = {"/vault/Root/n.md", "/vault/Root/notes/n.md",
                                                    "/vault/Root/notes/daily/n.md", "/vault/Root/attachments/n.md"};
  const std::string_view input = brelto::fuzz::as_text(data, size);
  const std::filesystem::path root = "/vault/Root";
  const std::filesystem::path note = size == 0 ? kNotes[0] : kNotes[data[0] % kNotes.size()];
  const std::string_view text = size == 0 ? input : input.substr(1);

  // Bytes that are not UTF-8 refer to nothing; their lossy form is text.
  const std::string lossy = brelto::text::utf8_lossy(text);
  for (const std::string_view body : {text, std::string_view(lossy)}) {
    const attachments::AttachmentRefs refs = attachments::extract_attachment_refs(root, note, body);
    check_refs(refs);
    if (!brelto::text::is_utf8(body)) BRELTO_FUZZ_CHECK(refs.paths.empty() && refs.names.empty());
    // The same text gives the same references.
    const attachments::AttachmentRefs again = attachments::extract_attachment_refs(root, note, body);
    BRELTO_FUZZ_CHECK(again.paths == refs.paths && again.names == refs.names);
  }

  attachments::AttachmentRefs direct;
  for (const std::string_view part : brelto::fuzz::split_at_nul(lossy)) {
    attachments::resolve_attachment_ref(attachments::AttachmentRefContext{direct.paths, direct.names, root, "notes/x"},
                                        part);
  }
  check_refs(direct);
  return 0;
}
