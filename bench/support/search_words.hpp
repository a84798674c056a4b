#pragma once
// Words to search a generated vault for, picked from its notes as written
// (not from any index the app keeps).

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace brelto::bench {

struct SearchWords {
  std::string present;           // held by some notes, not by most
  std::size_t sampled = 0;       // notes read to pick it
  std::size_t holders = 0;       // of them, those that hold it
  std::string absent;            // held by no note (the caller checks with rg)
};

// Reads up to `sample` notes spread evenly over `notes` and picks, from
// gen_vault's English words, title words, people and tags (single words of
// six letters or more), the one held (case aside, as `rg -i -F` matches) by
// the share of them nearest one in ten.
// Fails when no such word is in any sampled note.
Result<SearchWords> pick_search_words(const std::vector<std::filesystem::path>& notes, std::size_t sample = 500);

}  // namespace brelto::bench
