#pragma once
// The relevance of one document for the query terms. Title and body must
// already be lower-cased; the terms are those of query_terms.
//
// Per term: 10 when a white-space-separated piece of the title equals it,
// else 5 when the title contains it; plus 0.5 * (ln n + 1) for n > 0
// non-overlapping occurrences in the body. Body parts are scaled down by
// 1 + chars/4096; two or more terms all in the title add 5. A term in
// neither title nor body rejects the document.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "search/term_finder.hpp"

namespace brelto::search {

std::optional<double> score_search_document(const std::vector<std::string>& terms, std::string_view title,
                                            std::string_view body);

// The terms with their finders built once, for scoring many documents.
std::vector<TermFinder> prepare_terms(const std::vector<std::string>& terms);

std::optional<double> score_search_document(std::span<const TermFinder> terms, std::string_view title,
                                            std::string_view body);

}  // namespace brelto::search
