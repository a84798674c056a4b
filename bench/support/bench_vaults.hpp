#pragma once
// The generated vaults the benchmarks run on, written once by gen_vault and
// reused by later runs.

#include <cstdint>
#include <filesystem>

#include "base/result.hpp"
#include "gen_vault/generator.hpp"

namespace brelto::bench {

// $BRELTO_BENCH_VAULTS when set, else /var/tmp/brelto-bench/vaults: outside
// the repository, so that no .gitignore of its work tree covers the vaults,
// and kept across builds (the huge vault takes minutes to write).
std::filesystem::path default_vault_root();

struct BenchVault {
  std::filesystem::path folder;
  gen_vault::GenerateSummary summary;
  bool reused = false;  // found from an earlier run rather than written now
};

// The vault of `size` and `seed` in `root`/<size>-seed<seed>. A stamp file
// beside the folder, written once the vault is complete, records the
// generator version, size and seed and what was written; a folder without a
// matching stamp (an interrupted run, another generator version) is removed
// and written again.
Result<BenchVault> ensure_vault(const std::filesystem::path& root, gen_vault::VaultSize size,
                                std::uint64_t seed);

}  // namespace brelto::bench
