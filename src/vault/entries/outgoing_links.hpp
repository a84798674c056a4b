#pragma once
// The note links of a note's content: the targets of every `[[...]]`.

#include <string>
#include <string_view>
#include <vector>

namespace brelto::vault {

// Each target is the text between `[[` and the next `]]`, cut at its first
// `|`, not trimmed; empty targets are dropped. Sorted by bytes, each once.
// The search ends at a `[[` that is never closed. Code gets no special
// treatment. `content` is the note without its frontmatter block.
std::vector<std::string> outgoing_links(std::string_view content);

}  // namespace brelto::vault
