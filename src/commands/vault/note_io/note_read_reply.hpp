#pragma once
// What the editor gets when it opens a note: the whole text with the counts
// of its content and the time the read took. The external-document reader
// sends the same record.

#include <cstdint>
#include <string>

#include "vault/parsing/content_counts.hpp"

namespace brelto::commands {

struct NoteReadReply {
  std::string content;  // frontmatter included
  brelto::vault::NoteContentCounts counts;
  std::uint64_t read_ms = 0;  // reading, UTF-8 check and counting; path checks excluded
};

}  // namespace brelto::commands
