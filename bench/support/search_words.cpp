/*
 * Picks a search term for the benchmarks by counting how many notes in an evenly spread sample
 * hold each candidate word from gen_vault's pools. Candidates are lowercased and deduplicated.
 * Each sampled note is lowercased and searched for every candidate as a substring. The word whose
 * share of holders is closest to one in ten on a log scale wins.
 */
#include "support/search_words.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "base/atomic_file.hpp"
#include "base/text.hpp"
#include "gen_vault/word_pools.hpp"

namespace brelto::bench {

Result<SearchWords> pick_search_words(const std::vector<std::filesystem::path>& notes, std::size_t sample) {
  if (notes.empty()) return fail("the vault has no notes to pick search words from");
  std::vector<std::string> candidates;
  for (const auto& pool : {gen_vault::words(gen_vault::Language::English),
                           gen_vault::title_nouns(gen_vault::Language::English),
                           gen_vault::title_adjectives(gen_vault::Language::English), gen_vault::people(),
                           gen_vault::tag_names()}) {
    for (auto word : pool) {
      const bool letters = std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      });
      const std::string lower = ascii_lowercase(word);
      // Dropping duplicates after lowercasing keeps a word shared by two pools from being counted
      // twice.
      if (letters && word.size() >= 6 && std::find(candidates.begin(), candidates.end(), lower) == candidates.end()) {
        candidates.push_back(lower);
      }
    }
  }
  std::vector<std::size_t> holders(candidates.size(), 0);
  const std::size_t sampled = std::min(sample, notes.size());
  for (std::size_t i = 0; i < sampled; ++i) {
    // A note that cannot be read holds no word.
    const std::string text = ascii_lowercase(read_file(notes[i * notes.size() / sampled]).value_or(std::string()));
    for (std::size_t w = 0; w < candidates.size(); ++w) {
      // This is a substring match, so a candidate also counts inside a longer word that contains
      // it.
      if (text.find(candidates[w]) != std::string::npos) ++holders[w];
    }
  }
  // Nearest one in ten on a log scale, so that a rare word beats a common one.
  auto distance = [&](std::size_t count) {
    // With 500 sampled, 50 holders score 0, while 25 and 100 holders both score log 2 (about
    // 0.69); on a tie the earlier candidate stays, because the comparison is strict.
    return std::abs(std::log(static_cast<double>(count) / static_cast<double>(sampled)) - std::log(0.1));
  };
  // candidates.size() stands for no pick yet.
  std::size_t best = candidates.size();
  for (std::size_t w = 0; w < candidates.size(); ++w) {
    // Words in no sampled note are skipped, which also keeps log of zero out of the distance.
    if (holders[w] == 0) continue;
    if (best == candidates.size() || distance(holders[w]) < distance(holders[best])) best = w;
  }
  if (best == candidates.size()) {
    return fail(fmt::format("none of gen_vault's words is in the {} notes sampled", sampled));
  }
  // Letters no word pool strings together.
  return SearchWords{candidates[best], sampled, holders[best], "qzxvbenchjwk"};
}

}  // namespace brelto::bench
