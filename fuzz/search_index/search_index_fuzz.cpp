// The search index file reader over raw bytes. A file that reads must
// encode back to bytes that read to the same documents and blob, and that
// encoding must be stable.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "search_index/search_index.hpp"
#include "support/fuzz_support.hpp"

namespace search_index = brelto::search_index;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  brelto::fuzz::quiet_logging();
  const std::string_view bytes = brelto::fuzz::as_text(data, size);
  auto index = search_index::parse_search_index(bytes, "fuzz-search.idx", "/vault");
  if (!index) {
    BRELTO_FUZZ_CHECK(!index.error().empty());
    return 0;
  }
  BRELTO_FUZZ_CHECK(index->blob_offset <= bytes.size());
  BRELTO_FUZZ_CHECK(index->blob.data() == bytes.data() + index->blob_offset);
  // Facets are read only when asked for: any stored bytes decode to the
  // same facets the viewing reader sees, or to none, and the summary over
  // them is that of the decoded documents.
  search_index::FacetTally tally;
  search_index::DocFacetsView view;
  for (const auto& document : index->documents) {
    BRELTO_FUZZ_CHECK(document.offset + document.length <= index->blob.size());
    BRELTO_FUZZ_CHECK(search_index::doc_facets_bytes(document) == document.facets);
    const auto decoded = search_index::decode_doc_facets(document.facets);
    BRELTO_FUZZ_CHECK(decoded.has_value() == search_index::view_doc_facets(document.facets, view));
    if (decoded) {
      BRELTO_FUZZ_CHECK(search_index::encode_doc_facets(*decoded) == document.facets);
      search_index::tally_facets(tally, *decoded);
    }
  }
  BRELTO_FUZZ_CHECK(search_index::finish_facets(std::move(tally)) == index->facets);

  const std::string encoded = search_index::encode_search_index(index->documents, index->blob, index->hide_ignored);
  auto again = search_index::parse_search_index(encoded, "fuzz-search.idx", "/vault");
  BRELTO_FUZZ_CHECK(again.has_value());
  BRELTO_FUZZ_CHECK(again->documents == index->documents);
  BRELTO_FUZZ_CHECK(again->blob == index->blob);
  BRELTO_FUZZ_CHECK(again->hide_ignored == index->hide_ignored);
  BRELTO_FUZZ_CHECK(search_index::encode_search_index(again->documents, again->blob, again->hide_ignored) == encoded);
  return 0;
}
