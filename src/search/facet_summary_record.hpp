/*
 * Each specialization tells the JSON record layer how to write one facet summary type: it gives
 * the type's name and pairs each JSON key with the member it reads. SearchFacets is made of the
 * other two. Tags, authors and statuses hold value and count pairs, and created and modified hold
 * min and max ranges.
 */
#pragma once
// The JSON form of a facet summary in the search reply:
// {"tags":[{"value":..,"count":..}],"authors":[..],"statuses":[..],
//  "created":{"min":..,"max":..}|null,"modified":..|null}.

#include "json/record.hpp"
#include "search/facet_summary.hpp"

template <>
struct brelto::json::Record<brelto::search::FacetCount> {
  using C = brelto::search::FacetCount;
  static constexpr std::string_view name = "FacetCount";
  static constexpr auto fields = std::tuple{field("value", &C::value), field("count", &C::count)};
};

template <>
struct brelto::json::Record<brelto::search::FacetRange> {
  using R = brelto::search::FacetRange;
  static constexpr std::string_view name = "FacetRange";
  static constexpr auto fields = std::tuple{field("min", &R::min), field("max", &R::max)};
};

template <>
struct brelto::json::Record<brelto::search::SearchFacets> {
  using F = brelto::search::SearchFacets;
  static constexpr std::string_view name = "SearchFacets";
  static constexpr auto fields =
      std::tuple{field("tags", &F::tags), field("authors", &F::authors), field("statuses", &F::statuses),
                 field("created", &F::created), field("modified", &F::modified)};
};
