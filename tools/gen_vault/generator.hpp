#pragma once
// gen_vault: writes a deterministic test vault. The same size and seed give
// the same vault byte for byte (paths, contents and last-write times), on
// any machine.

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "base/result.hpp"
#include "gen_vault/vault_size.hpp"

namespace brelto::gen_vault {

// Bumped whenever the vault written for a size and seed changes, so that
// cached vaults (the benchmarks keep theirs) are written again.
inline constexpr int kGeneratorVersion = 1;

struct GenerateOptions {
  VaultSize size = VaultSize::Small;
  std::uint64_t seed = 1;
  std::filesystem::path out;  // created when missing; must be empty otherwise
};

struct GenerateSummary {
  std::size_t markdown_files = 0;  // ".md" files outside dot folders
  std::size_t folders = 0;         // folders outside dot folders
  std::size_t max_depth = 0;       // deepest of them, a top-level folder being 1
  std::size_t attachments = 0;     // pictures and PDF files
  std::size_t other_files = 0;     // every other file, dot folders included
  std::uint64_t markdown_bytes = 0;
  std::uint64_t total_bytes = 0;
};

Result<GenerateSummary> generate_vault(const GenerateOptions& options);

}  // namespace brelto::gen_vault
