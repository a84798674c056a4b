/*
 * Checks TermFinder against std::string_view search, with find called from every start position
 * and count tallying non-overlapping occurrences.
 */
#include "search/term_finder.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace brelto::search {
namespace {

std::size_t naive_count(std::string_view text, std::string_view term) {
  std::size_t count = 0;
  for (std::size_t at = text.find(term); at != std::string_view::npos; at = text.find(term, at + term.size())) ++count;
  return count;
}

TEST(TermFinder, AgreesWithPlainSearchEverywhereInTheText) {
  // Small alphabets make many near misses and hits across the 16-byte
  // blocks and in the tail.
  std::mt19937 random(7);
  // Seed 7 makes every run check the same 2000 random texts of up to 79 letters from a
  // three-letter alphabet.
  for (int round = 0; round < 2000; ++round) {
    std::string text(random() % 80, 'a');
    for (char& c : text) c = static_cast<char>('a' + random() % 3);
    std::string term(1 + random() % 5, 'a');
    for (char& c : term) c = static_cast<char>('a' + random() % 3);
    const TermFinder finder(term);
    for (std::size_t from = 0; from <= text.size() + 1; ++from) {
      ASSERT_EQ(finder.find(text, from), from > text.size() ? std::string::npos : text.find(term, from))
          << text << " / " << term << " from " << from;
    }
    ASSERT_EQ(finder.count(text), naive_count(text, term)) << text << " / " << term;
  }
}

TEST(TermFinder, CountsWithoutOverlap) {
  EXPECT_EQ(TermFinder("aa").count("aaaa"), 2u);
  // Counting resumes after each match, so aaaaa holds two and ababa holds one.
  EXPECT_EQ(TermFinder("aa").count("aaaaa"), 2u);
  EXPECT_EQ(TermFinder("aba").count("ababa"), 1u);
  EXPECT_EQ(TermFinder("x").count(""), 0u);
}

TEST(TermFinder, FindsMultiByteTermsAndTermsAtTheVeryEnd) {
  const std::string text = std::string(40, 'z') + "g\xC3\xA4rten";
  EXPECT_EQ(TermFinder("g\xC3\xA4rten").find(text), 40u);
  EXPECT_EQ(TermFinder("ten").find(text), text.size() - 3);
  EXPECT_EQ(TermFinder("tenx").find(text), std::string::npos);
}

}  // namespace
}  // namespace brelto::search
