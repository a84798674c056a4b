// Entry building on generated vaults, beside the time `cat` takes to read
// the same notes in the same run:
//
//   entry_build_bench [--sizes medium,large] [--seed N] [--repeat N] [--vaults DIR]
//
// For each vault it times, best of --repeat runs with a warm page cache:
//   - find + cat of every .md file;
//   - scan_vault_entries, which builds light entries through the vault walk;
//   - parse_markdown_entry, the full builder, on every note the scan listed.
// It prints the figures; it judges none of them.

#include <fmt/core.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "gen_vault/vault_size.hpp"
#include "support/bench_options.hpp"
#include "support/bench_vaults.hpp"
#include "support/plain_tools.hpp"
#include "vault/entries/markdown_entry.hpp"
#include "vault/scan/vault_scan.hpp"

namespace {

namespace fs = std::filesystem;
using brelto::Result;
using brelto::gen_vault::VaultSize;

using brelto::bench::best_seconds;
using brelto::bench::BenchOptions;

std::string rate(std::size_t count, double seconds) {
  return seconds > 0 ? fmt::format("{:.0f}", static_cast<double>(count) / seconds) : "-";
}

bool bench_vault(const BenchOptions& options, VaultSize size) {
  const auto vault = brelto::bench::ensure_vault(options.vaults, size, options.seed);
  if (!vault) {
    fmt::print(stderr, "entry_build_bench: {}\n", vault.error());
    return false;
  }
  const auto& summary = vault->summary;
  fmt::print("\n{} vault, seed {} ({}): {} notes, {:.1f} MB of Markdown, {} folders up to {} deep\n",
             brelto::gen_vault::vault_size_name(size), options.seed, vault->reused ? "reused" : "written now",
             summary.markdown_files, static_cast<double>(summary.markdown_bytes) / 1e6, summary.folders,
             summary.max_depth);
  fmt::print("  {}\n", vault->folder.string());

  // One untimed pass of each reader first, so that every figure is taken
  // with the notes in the page cache.
  std::size_t cat_files = 0;
  auto cat = [&] {
    auto files = brelto::bench::cat_markdown_files(vault->folder);
    if (!files) fmt::print(stderr, "entry_build_bench: {}\n", files.error());
    cat_files = files.value_or(0);
    return files.has_value();
  };
  std::vector<brelto::vault::VaultEntry> entries;
  auto scan = [&] {
    auto scanned = brelto::vault::scan_vault_entries(vault->folder);
    if (!scanned) {
      fmt::print(stderr, "entry_build_bench: {}\n", scanned.error());
      return false;
    }
    entries = std::move(*scanned);
    return true;
  };
  if (!cat() || !scan()) return false;

  std::vector<fs::path> notes;
  for (const auto& entry : entries) {
    if (entry.path.ends_with(".md")) notes.emplace_back(entry.path);
  }
  std::size_t built = 0;
  std::size_t refused = 0;
  auto full = [&] {
    built = refused = 0;
    for (const auto& note : notes) {
      if (brelto::vault::parse_markdown_entry(note)) {
        ++built;
      } else {
        ++refused;
      }
    }
    return true;
  };

  const auto cat_time = best_seconds(options.repeat, cat);
  const auto scan_time = best_seconds(options.repeat, scan);
  const auto full_time = best_seconds(options.repeat, full);
  if (!cat_time || !scan_time || !full_time) return false;

  const auto ratio = [&](double seconds) { return brelto::bench::times_of(seconds, *cat_time); };
  fmt::print("  {:<36} {:>8.3f} s  {:>9} files/s  {:>9.0f} MB/s  ({} files)\n",
             "find + cat of every .md file", *cat_time, rate(cat_files, *cat_time),
             static_cast<double>(summary.markdown_bytes) / 1e6 / std::max(*cat_time, 1e-9), cat_files);
  fmt::print("  {:<36} {:>8.3f} s  {:>9} notes/s  {:>9} the cat time  ({} entries)\n",
             "scan_vault_entries (light builder)", *scan_time, rate(entries.size(), *scan_time),
             ratio(*scan_time), entries.size());
  fmt::print("  {:<36} {:>8.3f} s  {:>9} notes/s  {:>9} the cat time  ({} built, {} refused)\n",
             "parse_markdown_entry (full builder)", *full_time, rate(notes.size(), *full_time),
             ratio(*full_time), built, refused);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = brelto::bench::parse_bench_options(argc, argv);
  if (!options) {
    fmt::print(stderr, "entry_build_bench: {}\n{}\n", options.error(), brelto::bench::bench_usage("entry_build_bench"));
    return 2;
  }
  fmt::print("entry_build_bench: VaultEntry building, best of {} runs, warm page cache\n", options->repeat);
  bool ok = true;
  for (const VaultSize size : options->sizes) ok = bench_vault(*options, size) && ok;
  return ok ? 0 : 1;
}
