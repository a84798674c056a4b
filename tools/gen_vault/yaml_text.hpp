#pragma once
// Scalars written into frontmatter so that a YAML reader gives back the
// same text.

#include <string>
#include <string_view>

namespace brelto::gen_vault {

// `text` as it is when a plain scalar reads back as that text, otherwise
// between double quotation marks with `"` and `\` escaped.
std::string yaml_scalar(std::string_view text);
// Always between double quotation marks.
std::string yaml_quoted(std::string_view text);

}  // namespace brelto::gen_vault
