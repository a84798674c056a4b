#pragma once
// One rename of a note made outside the app, as git sees it: the reply of
// `detect_renames` and the list `update_wikilinks_for_renames` takes.
// Written as {"old_path", "new_path"} (snake_case); read from that object
// (both required, other keys skipped, a repeated key refused) or from an
// array of the two texts.

#include <string>

#include "json/record_fields.hpp"

namespace brelto::renames {

struct DetectedRename {
  std::string old_path;
  std::string new_path;
  bool operator==(const DetectedRename&) const = default;
};

}  // namespace brelto::renames

template <>
struct brelto::json::Record<brelto::renames::DetectedRename> {
  using R = brelto::renames::DetectedRename;
  static constexpr std::string_view name = "DetectedRename";
  static constexpr auto fields = std::tuple{field("old_path", &R::old_path), field("new_path", &R::new_path)};
};
