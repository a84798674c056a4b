#pragma once
// Lists of names and identifier checks for environment variable names and
// configuration keys.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brelto {

// `texts` without repeats: each text kept at its first occurrence, compared
// byte for byte (so letter case counts).
std::vector<std::string> dedup_strings(const std::vector<std::string>& texts);

// `text` itself when it is an identifier: an ASCII letter or "_" followed by
// ASCII letters, digits and "_"; none for anything else, also for a text that
// only begins with one.
std::optional<std::string> take_identifier_prefix(std::string_view text);

}  // namespace brelto
