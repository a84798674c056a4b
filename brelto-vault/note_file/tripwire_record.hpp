/*
 * Specializes the JSON `Record` template for `TextRunMetrics`, pairing each stored name with a
 * member pointer so the json layer can read and write the struct field by field.
 */
#pragma once
// The JSON form of `TextRunMetrics`, under the names the vault doctor stores
// it with.

#include "json/record_fields.hpp"
#include "note_file/tripwire.hpp"

namespace brelto::json {

template <>
struct Record<note_file::TextRunMetrics> {
  static constexpr std::string_view name = "TextRunMetrics";
  // A member added to `TextRunMetrics` stays out of its JSON form until a field for it is listed
  // in this tuple.
  static constexpr auto fields = std::tuple{field("bytes", &note_file::TextRunMetrics::bytes),
                                            field("chars", &note_file::TextRunMetrics::chars),
                                            field("max_line_len", &note_file::TextRunMetrics::max_line_len),
                                            field("longest_run", &note_file::TextRunMetrics::longest_run),
                                            field("run_char", &note_file::TextRunMetrics::run_char),
                                            field("runaway_escape_run", &note_file::TextRunMetrics::runaway_escape_run)};
};

}  // namespace brelto::json
