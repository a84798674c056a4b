/*
 * Describes SearchFacets, FacetCount and FacetRange to the json Record machinery, which writes
 * each listed member under the key named beside it.
 */
#pragma once
// The JSON form of a facet summary in the search reply:
// {"tags":[{"value":..,"count":..}],"authors":[..],"statuses":[..],
//  "created":{"min":..,"max":..}|null,"modified":..|null}.

#include "json/record_fields.hpp"
#include "search_index/facet_summary.hpp"

template <>
struct brelto::json::Record<brelto::search_index::FacetCount> {
  using C = brelto::search_index::FacetCount;
  static constexpr std::string_view name = "FacetCount";
  // These key names are what readers of the search reply see, so renaming one changes the reply's
  // form.
  static constexpr auto fields = std::tuple{json::field("value", &C::value), json::field("count", &C::count)};
};

template <>
struct brelto::json::Record<brelto::search_index::FacetRange> {
  using R = brelto::search_index::FacetRange;
  static constexpr std::string_view name = "FacetRange";
  static constexpr auto fields = std::tuple{json::field("min", &R::min), json::field("max", &R::max)};
};

template <>
struct brelto::json::Record<brelto::search_index::SearchFacets> {
  using F = brelto::search_index::SearchFacets;
  static constexpr std::string_view name = "SearchFacets";
  // created and modified are optional ranges, so a set of notes without dates yields no range for
  // them.
  static constexpr auto fields =
      std::tuple{json::field("tags", &F::tags), json::field("authors", &F::authors), json::field("statuses", &F::statuses),
                 json::field("created", &F::created), json::field("modified", &F::modified)};
};
