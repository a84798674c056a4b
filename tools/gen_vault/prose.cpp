/*
 * Turns word pools and a LinkSource into phrases, sentences and paragraphs. sentence picks words,
 * may swap one for emphasis, code, a wikilink, emoji, a tag, a web link or a highlight, and ends
 * with punctuation that suits the language. paragraph chains sentences, and phrase joins plain
 * words. Spaces go between words only in spaced languages. All randomness comes from the caller's
 * Rng, so the same stream gives the same text.
 */
#include "gen_vault/prose.hpp"

#include <fmt/core.h>

#include "gen_vault/word_pools.hpp"

namespace brelto::gen_vault {

namespace {

// Chinese and Japanese words are run together without spaces, and every other language gets them.
bool spaced(Language language) { return language != Language::Chinese && language != Language::Japanese; }

// The first letter in upper case, for the ASCII letters of English text.
void capitalise(std::string& text) {
  if (!text.empty() && text.front() >= 'a' && text.front() <= 'z') {
    text.front() = static_cast<char>(text.front() - 'a' + 'A');
  }
}

std::string decorate(Rng& rng, std::string word, const LinkSource& links) {
  // One draw out of 60. Cases 0–8 each come about once in 60, a wikilink twice as often, so about
  // 85% of words pass unchanged. The wikilink, emoji and tag cases drop the word.
  switch (rng.below(60)) {
    case 0:
      return "**" + word + "**";
    case 1:
      return "*" + word + "*";
    case 2:
      return "`" + word + "`";
    case 3:
    case 4:
      return links.wikilink(rng);
    case 5:
      return std::string(rng.pick(emoji()));
    case 6:
      return fmt::format("#{}", rng.pick(tag_names()));
    case 7:
      return "[" + word + "](https://example.com/" + std::to_string(rng.below(1000)) + ")";
    case 8:
      return "==" + word + "==";
    default:
      return word;
  }
}

}  // namespace

std::string LinkSource::note_name(Rng& rng) const {
  // 8% of the time, or always when the plan has no notes, a "Missing note N" name with N below
  // 300.
  if (plan_.notes.empty() || rng.chance(80)) {
    return "Missing note " + std::to_string(rng.below(300));
  }
  return plan_.notes[rng.index(plan_.notes.size())].stem;
}

std::string LinkSource::wikilink(Rng& rng) const {
  if (plan_.notes.empty()) return "[[Nothing here]]";
  // The target is drawn before the form, so the missing-note case still takes that draw. Out of 12
  // forms, the bare stem comes 7 times.
  const NotePlan& target = plan_.notes[rng.index(plan_.notes.size())];
  switch (rng.below(12)) {
    case 0:
      return "[[" + target.stem + "|" + target.title + "]]";
    case 1:
      return "[[" + target.stem + "#" + std::string(rng.pick(headings(target.language))) + "]]";
    case 2:
      return "[[" + join_relative(target.folder, target.stem) + "]]";
    case 3:
      return "[[Missing note " + std::to_string(rng.below(300)) + "]]";
    case 4:
      return "[[" + target.stem + ".md]]";
    default:
      return "[[" + target.stem + "]]";
  }
}

std::string LinkSource::embed(Rng& rng) const {
  if (plan_.attachments.empty()) return {};
  return "![[" + plan_.attachments[rng.index(plan_.attachments.size())].name + "]]";
}

std::string phrase(Rng& rng, Language language, int words_in_phrase) {
  const auto pool = words(language);
  std::string text;
  for (int i = 0; i < words_in_phrase; ++i) {
    if (i > 0 && spaced(language)) text += ' ';
    text += rng.pick(pool);
  }
  if (language == Language::English) capitalise(text);
  return text;
}

std::string sentence(Rng& rng, Language language, const LinkSource& links) {
  // Notes in other languages borrow English words now and then.
  const auto pool = words(language);
  // Spaced languages get 5 to 16 words and the others 3 to 9.
  const auto count = static_cast<int>(rng.between(spaced(language) ? 5 : 3, spaced(language) ? 16 : 9));
  std::string text;
  for (int i = 0; i < count; ++i) {
    std::string word(language != Language::English && rng.chance(40) ? rng.pick(words(Language::English))
                                                                     : rng.pick(pool));
    word = decorate(rng, std::move(word), links);
    // In unspaced languages a space still goes before words starting with '[' or '*', which covers
    // wikilinks, web links, bold and italic, but not before code, emoji, tags or highlights.
    if (i > 0 && (spaced(language) || word.front() == '[' || word.front() == '*')) text += ' ';
    text += word;
  }
  if (language == Language::English) capitalise(text);
  switch (language) {
    case Language::Chinese:
    case Language::Japanese:
      // Full-width marks for Chinese and Japanese, with 15% questions. Greek writes ';' as its
      // question mark. Other languages end with '?' 12% of the time and otherwise with '!' 6% of
      // the time.
      text += rng.chance(150) ? "？" : "。";
      break;
    case Language::Greek:
      text += rng.chance(150) ? ";" : ".";
      break;
    default:
      text += rng.chance(120) ? "?" : (rng.chance(60) ? "!" : ".");
      break;
  }
  return text;
}

std::string paragraph(Rng& rng, Language language, const LinkSource& links, int sentences) {
  std::string text;
  for (int i = 0; i < sentences; ++i) {
    // Sentences on one line, with spaces between them only in spaced languages.
    if (i > 0 && spaced(language)) text += ' ';
    text += sentence(rng, language, links);
  }
  return text;
}

}  // namespace brelto::gen_vault
