// The document cache reader. A file that reads must write back to text
// that reads to the same record, and the writing must be stable.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "doc_cache/doc_cache_file.hpp"
#include "support/fuzz_support.hpp"

namespace doc_cache = brelto::doc_cache;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  brelto::fuzz::quiet_logging();
  const std::string_view text = brelto::fuzz::as_text(data, size);
  doc_cache::DocCacheFile file;
  if (!doc_cache::parse_doc_cache_text(text, file)) return 0;
  for (const auto& [document, entry] : file.entries) (void)doc_cache::entry_size(entry);

  const std::string written = doc_cache::doc_cache_file_text(file);
  doc_cache::DocCacheFile again;
  BRELTO_FUZZ_CHECK(doc_cache::parse_doc_cache_text(written, again));
  BRELTO_FUZZ_CHECK(again == file);
  BRELTO_FUZZ_CHECK(doc_cache::doc_cache_file_text(again) == written);
  return 0;
}
