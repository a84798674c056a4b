#pragma once
// The Markdown body of a generated note: a first heading most of the time,
// then paragraphs, sections, lists, task lists, code blocks, quotes, tables
// and embedded attachments.

#include <cstddef>
#include <string>

#include "gen_vault/prose.hpp"
#include "gen_vault/rng.hpp"
#include "gen_vault/vault_plan.hpp"

namespace brelto::gen_vault {

// Lines end in a line feed; `blocks` blocks after the heading.
std::string render_body(Rng& rng, const NotePlan& note, const LinkSource& links, std::size_t blocks);

// One block (paragraph, list, code block, ...), ending in a blank line.
std::string render_block(Rng& rng, Language language, const LinkSource& links);

}  // namespace brelto::gen_vault
