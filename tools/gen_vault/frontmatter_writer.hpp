#pragma once
// The frontmatter block of a generated note: the keys the app understands
// (`_title`, `_id`, `_date`, `_modified`, `_icon`, `_archived`,
// `_organized`, `_favorite`, `_favorite_index`, `_width`, `tags`, `status`)
// in the spellings and forms real notes use, beside keys of the user's own:
// links to other notes, lists, numbers, nested maps. Now and then the block
// is not valid YAML, as hand-edited blocks sometimes are.

#include <string>

#include "gen_vault/prose.hpp"
#include "gen_vault/rng.hpp"
#include "gen_vault/vault_plan.hpp"

namespace brelto::gen_vault {

// The block with its two "---" lines and a line feed after each line, or
// the empty text for a note without frontmatter.
std::string render_frontmatter(Rng& rng, const NotePlan& note, const LinkSource& links);

}  // namespace brelto::gen_vault
