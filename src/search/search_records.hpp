/*
 * Declares which members of SearchResult and SearchResponse appear in JSON and under which keys;
 * each field entry pairs a key with a member pointer. The response's results list relies on the
 * SearchResult record above, and its facets on the included facet summary record.
 */
#pragma once
// The JSON form of the search reply: {"results":[{title, path, snippet,
// score, tags}], "elapsed_ms", "query", "mode", "facets"}.

#include "json/record_fields.hpp"
#include "search_index/facet_summary_record.hpp"
#include "search/search_result.hpp"
#include "search/search_vault_notes.hpp"

template <>
struct brelto::json::Record<brelto::search::SearchResult> {
  using R = brelto::search::SearchResult;
  static constexpr std::string_view name = "SearchResult";
  static constexpr auto fields = std::tuple{field("title", &R::title), field("path", &R::path),
                                            field("snippet", &R::snippet), field("score", &R::score),
                                            field("tags", &R::tags)};
};

template <>
struct brelto::json::Record<brelto::search::SearchResponse> {
  using R = brelto::search::SearchResponse;
  static constexpr std::string_view name = "SearchResponse";
  static constexpr auto fields =
      std::tuple{field("results", &R::results), field("elapsed_ms", &R::elapsed_ms), field("query", &R::query),
                 field("mode", &R::mode), field("facets", &R::facets)};
};
