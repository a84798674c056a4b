#pragma once
// Trimming Unicode white space from UTF-8 text read from the environment
// and the page.

#include <string_view>

namespace brelto::app_config {

// `text` without leading and trailing Unicode white space (the White_Space
// property: tab to carriage return, space, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000). Bytes that do not
// form a valid sequence are never white space.
std::string_view trim_white_space(std::string_view text);

}  // namespace brelto::app_config
