/*
 * Specializes the JSON record for NoteContentCounts, so each of its twelve counts is written as
 * one field of an object named NoteContentCounts.
 */
#pragma once
// The JSON form of NoteContentCounts: an object of the twelve counts.

#include "json/record_fields.hpp"
#include "vault/parsing/content_counts.hpp"

template <>
struct brelto::json::Record<brelto::vault::NoteContentCounts> {
  using C = brelto::vault::NoteContentCounts;
  static constexpr std::string_view name = "NoteContentCounts";
  // Each field pairs a JSON key with a member pointer. The keys are camelCase where the member
  // names use underscores, so renaming a member leaves the JSON unchanged, but changing a key
  // string changes what readers of the JSON see.
  static constexpr auto fields = std::tuple{
      field("bytes", &C::bytes),           field("blocks", &C::blocks),         field("tables", &C::tables),
      field("tableRows", &C::table_rows),  field("lists", &C::lists),           field("listItems", &C::list_items),
      field("codeBlocks", &C::code_blocks), field("blockMath", &C::block_math), field("inlineMath", &C::inline_math),
      field("wikilinks", &C::wikilinks),   field("quotes", &C::quotes),         field("mermaid", &C::mermaid),
  };
};
