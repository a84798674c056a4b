/*
 * Scores a title and body against search terms. A document that lacks any one term in both places
 * gets no score. The string overload builds finders for each call, while prepare_terms lets a
 * caller build them once for many documents.
 */
#include "search/scoring.hpp"

#include <cmath>

#include "search/search_text.hpp"

namespace brelto::search {

std::vector<TermFinder> prepare_terms(const std::vector<std::string>& terms) {
  std::vector<TermFinder> finders;
  finders.reserve(terms.size());
  for (const auto& term : terms) finders.emplace_back(term);
  return finders;
}

std::optional<double> score_search_document(const std::vector<std::string>& terms, std::string_view title,
                                            std::string_view body) {
  const auto finders = prepare_terms(terms);
  return score_search_document(std::span<const TermFinder>(finders), title, body);
}

std::optional<double> score_search_document(std::span<const TermFinder> terms, std::string_view title,
                                            std::string_view body) {
  if (terms.empty()) return std::nullopt;
  double title_sum = 0;
  double body_sum = 0;
  bool all_in_title = true;
  for (const auto& term : terms) {
    const bool in_title = term.find(title) != std::string_view::npos;
    const std::size_t first_in_body = term.find(body);
    if (!in_title && first_in_body == std::string_view::npos) return std::nullopt;
    double title_part = 0;
    if (in_title) title_part = has_white_space_piece(title, term.term()) ? 10.0 : 5.0;
    const std::size_t occurrences = term.count_from(body, first_in_body);
    // Body hits grow with the log of their count: 1 occurrence gives 0.5, and 10 give 0.5*(ln
    // 10+1), about 1.65.
    const double body_part = occurrences == 0 ? 0.0 : 0.5 * (std::log(static_cast<double>(occurrences)) + 1.0);
    title_sum += title_part;
    body_sum += body_part;
    if (!in_title) all_in_title = false;
  }
  const auto chars = static_cast<double>(char_count(body));
  // 0.000244140625 is 1/4096, so a body of 4096 characters halves the body sum, and longer bodies
  // weigh it down further.
  double score = title_sum + body_sum * (1.0 / (chars * 0.000244140625 + 1.0));
  if (all_in_title && terms.size() >= 2) score += 5.0;
  return score;
}

}  // namespace brelto::search
