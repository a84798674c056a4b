#pragma once
// Sentences and paragraphs in the languages of the word pools, with the
// inline Markdown that notes carry: wikilinks, emphasis, inline code,
// emoji, inline tags and web links.

#include <string>

#include "gen_vault/rng.hpp"
#include "gen_vault/vault_plan.hpp"

namespace brelto::gen_vault {

// Where a note's links point: other notes of the plan (by stem, sometimes
// with the folder, a heading or a shown text), notes that do not exist and
// attachments.
class LinkSource {
 public:
  explicit LinkSource(const VaultPlan& plan) : plan_(plan) {}

  // "[[Target]]", "[[Target|shown]]", "[[Target#Heading]]", ...
  std::string wikilink(Rng& rng) const;
  // "![[Pasted image 12.png]]"; empty when the vault has no attachments.
  std::string embed(Rng& rng) const;
  // A note name to put between brackets elsewhere (frontmatter links).
  std::string note_name(Rng& rng) const;

 private:
  const VaultPlan& plan_;
};

std::string sentence(Rng& rng, Language language, const LinkSource& links);
// `sentences` sentences on one line.
std::string paragraph(Rng& rng, Language language, const LinkSource& links, int sentences);
// A short phrase for list items and table cells.
std::string phrase(Rng& rng, Language language, int words_in_phrase);

}  // namespace brelto::gen_vault
