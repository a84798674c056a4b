#pragma once
// A whole generated note: frontmatter, body and line endings.

#include <cstddef>
#include <cstdint>
#include <string>

#include "gen_vault/prose.hpp"
#include "gen_vault/vault_plan.hpp"

namespace brelto::gen_vault {

// The bytes of note `index` of the plan. Each note draws from a stream of
// its own, so a note's text depends on the seed, its index and the plan
// only.
std::string render_note(std::uint64_t seed, std::size_t index, const NotePlan& note, const LinkSource& links);

// `text` with every line feed written as carriage return and line feed.
std::string with_crlf(const std::string& text);

}  // namespace brelto::gen_vault
