// Note word counts: the built-in contract's own fixtures, and the edges of
// its four steps.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "json/value.hpp"
#include "vault/parsing/word_count.hpp"
#include "vault/parsing/word_count_contract.hpp"

namespace brelto::vault {
namespace {

TEST(WordCountContract, ReadsTheFourPatterns) {
  // The patterns are compared as raw regex text, so any edit to the contract's patterns must be
  // made here as well.
  const auto& patterns = word_count_contract().patterns;
  EXPECT_EQ(patterns.wikilink, R"(\[\[[^\]]*\]\])");
  EXPECT_EQ(patterns.markdown_marker, R"([#*_`>~|]|\[|\]|-)");
  EXPECT_EQ(patterns.unspaced_cjk, R"([\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}])");
  EXPECT_EQ(patterns.word, "[\\p{L}\\p{N}]['\u2019\\p{L}\\p{N}]*");
}

// The count of 12 must change whenever a fixture is added to or removed from the contract
// document. Each fixture supplies `content`, `expected` and `name`.
TEST(WordCountContract, EveryFixtureOfTheDocumentHolds) {
  const auto document = json::parse(word_count_contract_document());
  ASSERT_TRUE(document) << document.error();
  const auto& fixtures = (*document)["fixtures"];
  ASSERT_EQ(fixtures.size(), 12u);
  for (const auto& fixture : fixtures) {
    const auto& content = fixture["content"].get_ref<const std::string&>();
    EXPECT_EQ(count_note_words(content), fixture["expected"].get<std::uint32_t>())
        << fixture["name"].get<std::string>();
  }
}

TEST(WordCountContract, CountsAgreeAcrossThreads) {
  const auto document = json::parse(word_count_contract_document());
  ASSERT_TRUE(document) << document.error();
  const auto& fixtures = (*document)["fixtures"];
  std::vector<std::uint32_t> expected;
  for (const auto& fixture : fixtures) expected.push_back(fixture["expected"].get<std::uint32_t>());

  // One counter per thread, each written only by its own thread. The fixtures and expected counts
  // are built before any thread starts and are only read afterwards.
  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < mismatches.size(); ++t) {
    // Four threads each run every fixture 25 times, so counting must give the same result under
    // concurrent calls.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 25; ++round) {
        for (std::size_t i = 0; i < fixtures.size(); ++i) {
          if (count_note_words(fixtures[i]["content"].get_ref<const std::string&>()) != expected[i]) ++mismatches[t];
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

// A `[[...]]` link is dropped whole, even across a newline, and its words are not counted. Markers
// are deleted rather than turned into spaces. So "[[a]b]]", which has no "]]" right after a run
// free of "]", becomes "ab", and "snake_case" stays one word. An apostrophe continues a word but
// cannot start one, and a dot splits "3.14" into two words.
TEST(CountNoteWords, FollowsTheContractAtItsEdges) {
  const std::pair<std::string_view, std::uint32_t> cases[] = {
      {"", 0},
      {"---\ntitle: Only frontmatter\n---\n", 0},
      {"![[diagram.png]]", 0},
      {"[[a]b]]", 1},
      {"[[multi\nline]] left", 1},
      {"[[ unclosed link", 2},
      {"dogs' toys", 2},
      {"'quoted", 1},
      {"2026", 1},
      {"3.14", 2},
      {"\u30e9\u30fc\u30e1\u30f3", 4},  // the prolonged sound mark is Common, a word of its own
      {"e\u0301x", 2},                   // a combining mark ends a word
      {"\uc548\ub155\ud558\uc138\uc694 \uc138\uacc4", 2},
      {"snake_case and kebab-case", 3},
      {"\u0395\u03bb\u03bb\u03ac\u03b4\u03b1 \u0130stanbul", 2},
      {"\U0001F600 emoji only", 2},
  };
  for (const auto& [text, words] : cases) {
    EXPECT_EQ(count_note_words(text), words) << text;
  }
}

TEST(CountNoteWords, UnclosedBracketsAreMarkersNotLinks) {
  std::string text;
  for (int i = 0; i < 20'000; ++i) text += "[[x ";
  text += "] tail";
  // With no "]]" anywhere, every bracket is a marker, so each "x" counts: 20,000 words plus "tail"
  // makes 20,001.
  EXPECT_EQ(count_note_words(text), 20'001u);
  // A link runs from its "[[" to the first "]]", other brackets included.
  EXPECT_EQ(count_note_words("[[x [[y ]] tail"), 1u);
}

}  // namespace
}  // namespace brelto::vault
