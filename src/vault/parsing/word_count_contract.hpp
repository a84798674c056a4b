#pragma once
// The shared word-count contract built into the executable: the four
// patterns of a note's word count and the worked examples (`fixtures`, a
// list of {name, content, expected}) that any counter must reproduce.

#include <string>
#include <string_view>

namespace brelto::vault {

struct WordCountPatternSources {
  std::string wikilink;
  std::string markdown_marker;
  std::string unspaced_cjk;
  std::string word;
};

struct WordCountContract {
  WordCountPatternSources patterns;
};

// The document as built in: `patterns`, then `fixtures`.
std::string_view word_count_contract_document();

// The document read once per process (thread-safe); a document that cannot
// be read stops the program with "shared word-count contract must be valid
// JSON: ...".
const WordCountContract& word_count_contract();

}  // namespace brelto::vault
