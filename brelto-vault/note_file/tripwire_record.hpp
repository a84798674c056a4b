#pragma once
// The JSON form of `TextRunMetrics`, under the names the vault doctor stores
// it with.

#include "json/record.hpp"
#include "note_file/tripwire.hpp"

namespace brelto::json {

template <>
struct Record<vault::TextRunMetrics> {
  static constexpr std::string_view name = "TextRunMetrics";
  static constexpr auto fields = std::tuple{field("bytes", &vault::TextRunMetrics::bytes),
                                            field("chars", &vault::TextRunMetrics::chars),
                                            field("max_line_len", &vault::TextRunMetrics::max_line_len),
                                            field("longest_run", &vault::TextRunMetrics::longest_run),
                                            field("run_char", &vault::TextRunMetrics::run_char),
                                            field("runaway_escape_run", &vault::TextRunMetrics::runaway_escape_run)};
};

}  // namespace brelto::json
