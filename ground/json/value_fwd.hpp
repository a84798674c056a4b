#pragma once
// `json::Value` by name only, for headers that pass it by reference or
// pointer: the JSON library's full header stays out of them.

#include <nlohmann/json_fwd.hpp>

namespace brelto::json {

using Value = nlohmann::ordered_json;

}  // namespace brelto::json
