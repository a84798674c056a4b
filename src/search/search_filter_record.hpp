#pragma once
// The JSON form of SearchFilter, the `filter` argument of the search
// command: an object whose nine keys are matched exactly (others skipped);
// the lists must be arrays of strings when present, the bounds integers or
// null. Unlike other records it is never read from an array.

#include "json/record.hpp"
#include "search/search_filter.hpp"

template <>
struct brelto::json::Record<brelto::search::SearchFilter> {
  using F = brelto::search::SearchFilter;
  static constexpr std::string_view name = "SearchFilter";
  static constexpr auto fields = std::tuple{field("tags", &F::tags).defaulted(),
                                            field("authors", &F::authors).defaulted(),
                                            field("statuses", &F::statuses).defaulted(),
                                            field("createdFrom", &F::created_from),
                                            field("createdTo", &F::created_to),
                                            field("modifiedFrom", &F::modified_from),
                                            field("modifiedTo", &F::modified_to),
                                            field("timeFrom", &F::time_from),
                                            field("timeTo", &F::time_to)};
};

template <>
struct brelto::json::Codec<brelto::search::SearchFilter> {
  using F = brelto::search::SearchFilter;

  template <class Src>
  static bool read(Src& src, F& out) {
    if (!src.begin_map(detail::RecordLayout<F>::expected)) return false;
    const bool ok = detail::read_record_object(src, out);
    return src.end_map(ok);
  }
  template <class Out>
  static void write(Out& out, const F& value) {
    detail::write_record(out, value, typename detail::RecordLayout<F>::Indices{});
  }
};
