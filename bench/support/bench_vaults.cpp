/*
 * Finds or writes the generated vault for a size and seed under a root folder, and decides whether
 * to reuse it by a stamp file beside it. stamp_text writes the stamp and read_stamp parses it
 * back, so both must keep the same header and the same field order. ensure_vault reuses a folder
 * only when read_stamp accepts its stamp.
 */
#include "support/bench_vaults.hpp"

#include <fmt/core.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

namespace brelto::bench {

namespace {

namespace fs = std::filesystem;

std::string stamp_text(gen_vault::VaultSize size, std::uint64_t seed,
                       const gen_vault::GenerateSummary& summary) {
  // Two lines: the header that read_stamp compares whole, then the seven summary counts separated
  // by spaces, in the order read_stamp reads them.
  return fmt::format("gen_vault {} {} {}\n{} {} {} {} {} {} {}\n", gen_vault::kGeneratorVersion,
                     gen_vault::vault_size_name(size), seed, summary.markdown_files, summary.folders,
                     summary.max_depth, summary.attachments, summary.other_files, summary.markdown_bytes,
                     summary.total_bytes);
}

// The summary a stamp records, when the stamp is of this generator, size and
// seed.
std::optional<gen_vault::GenerateSummary> read_stamp(const fs::path& stamp, gen_vault::VaultSize size,
                                                     std::uint64_t seed) {
  std::ifstream in(stamp);
  std::string header;
  if (!std::getline(in, header)) return std::nullopt;
  // A difference in generator version, size name or seed rejects the stamp, so the vault is
  // generated again.
  if (header != fmt::format("gen_vault {} {} {}", gen_vault::kGeneratorVersion,
                            gen_vault::vault_size_name(size), seed)) {
    return std::nullopt;
  }
  gen_vault::GenerateSummary summary;
  // A truncated or non-numeric second line fails the extraction and counts as no stamp.
  if (!(in >> summary.markdown_files >> summary.folders >> summary.max_depth >> summary.attachments >>
        summary.other_files >> summary.markdown_bytes >> summary.total_bytes)) {
    return std::nullopt;
  }
  return summary;
}

}  // namespace

fs::path default_vault_root() {
  const char* chosen = std::getenv("BRELTO_BENCH_VAULTS");
  // An empty variable is treated like an unset one.
  return chosen != nullptr && *chosen != '\0' ? fs::path(chosen) : fs::path("/var/tmp/brelto-bench/vaults");
}

Result<BenchVault> ensure_vault(const fs::path& root, gen_vault::VaultSize size, std::uint64_t seed) {
  // For seed 7 this gives <size>-seed7, with the folder root/<size>-seed7 and the stamp
  // root/<size>-seed7.stamp.
  const std::string name = fmt::format("{}-seed{}", gen_vault::vault_size_name(size), seed);
  const fs::path folder = root / name;
  const fs::path stamp = root / (name + ".stamp");

  std::error_code error;
  // A matching stamp alone is not enough; the folder must still exist as a directory.
  if (auto summary = read_stamp(stamp, size, seed); summary && fs::is_directory(folder, error)) {
    return BenchVault{folder, *summary, true};
  }

  // The stamp is removed first, so a run interrupted before the stamp is rewritten leaves a folder
  // without a stamp, and the next call removes that folder and writes it again.
  fs::remove(stamp, error);
  fs::remove_all(folder, error);
  if (error)
    return fail(fmt::format("cannot remove the stale vault {}: {}", folder.string(), error.message()));
  auto summary = gen_vault::generate_vault(gen_vault::GenerateOptions{size, seed, folder});
  if (!summary) return fail(summary.error());

  std::ofstream out(stamp, std::ios::trunc);
  out << stamp_text(size, seed, *summary);
  out.close();
  // Closing before the check makes a failed flush show in the stream state; without a stamp, the
  // vault is written again next time.
  if (!out) return fail(fmt::format("cannot write {}", stamp.string()));
  return BenchVault{folder, *summary, false};
}

}  // namespace brelto::bench
