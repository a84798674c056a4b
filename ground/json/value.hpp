#pragma once
// The parsed form of any JSON document (command payloads, pass-through
// members). Object keys keep the order they were read or inserted in.

#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "json/value_fwd.hpp"

namespace brelto::json {

// Strict parse of one JSON document (then only white space). Errors read
// like those of record reads: "expected value at line 1 column 1". A key
// given twice keeps its first place and takes the later value.
Result<Value> parse(std::string_view text);

}  // namespace brelto::json
