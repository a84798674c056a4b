#pragma once
// Reading one YAML document into a YamlValue: libyaml's event parser and our
// own core-schema resolver (yaml_scalar.hpp). Quoted scalars are always
// texts. A hostile document cannot exhaust the stack or memory: lists and
// mappings may nest 64 deep at most, and aliases may copy 10,000 nodes in
// all.

#include <cstddef>
#include <string_view>

#include "base/result.hpp"
#include "vault/parsing/yaml_value.hpp"

namespace brelto::vault {

inline constexpr std::size_t kYamlMaxDepth = 64;
inline constexpr std::size_t kYamlMaxAliasNodes = 10'000;

// The value of the only document of `text`; null for a stream without a
// document or an empty one. Fails on malformed YAML ("... at line L column
// C"), a second document, a key that is a list or a mapping, an unknown
// alias, or a limit exceeded. A key given twice keeps its first place and
// takes the later value. Scalar keys are taken as written (`1: a` has the
// key "1"). Tags are not interpreted, except that `!!str` makes a plain
// scalar a text.
Result<YamlValue> read_yaml_document(std::string_view text);

}  // namespace brelto::vault
