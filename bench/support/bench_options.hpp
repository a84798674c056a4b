#pragma once
// The command line every benchmark takes, and its timing helper.
//
//   <bench> [--sizes small,medium,large,huge] [--seed N] [--repeat N] [--vaults DIR]

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "gen_vault/vault_size.hpp"

namespace brelto::bench {

struct BenchOptions {
  std::vector<gen_vault::VaultSize> sizes{gen_vault::VaultSize::Medium, gen_vault::VaultSize::Large,
                                         gen_vault::VaultSize::Huge};
  std::uint64_t seed = 1;
  int repeat = 3;
  std::filesystem::path vaults;
};

std::string bench_usage(std::string_view bench);

// The vaults default to `default_vault_root()`. Fails when the vault root
// lies inside a git work tree: the app hides git-ignored notes by default,
// and a work tree's .gitignore (build folders) would hide them all.
Result<BenchOptions> parse_bench_options(int argc, char** argv);

// The shortest of `repeat` runs of `run`, in seconds. `run` returns false
// to stop at once (its failure has been reported).
template <class Run>
std::optional<double> best_seconds(int repeat, Run&& run) {
  double best = 0;
  for (int i = 0; i < repeat; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (!run()) return std::nullopt;
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = i == 0 ? took.count() : std::min(best, took.count());
  }
  return best;
}

// "1.73x" of `seconds` against `yardstick`, "-" without one.
std::string times_of(double seconds, double yardstick);

}  // namespace brelto::bench
