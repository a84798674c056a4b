// gen_vault --size small|medium|large --seed N --out DIR
//
// Writes a deterministic test vault into DIR (created when missing, refused
// when not empty) and prints what it wrote.

#include <fmt/core.h>

#include <cstdio>
#include <string_view>
#include <vector>

#include "gen_vault/cli.hpp"
#include "gen_vault/generator.hpp"

int main(int argc, char** argv) {
  using namespace brelto::gen_vault;
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    fmt::print("{}\n", kUsage);
    return 0;
  }
  const auto options = parse_command_line(args);
  if (!options) {
    fmt::print(stderr, "gen_vault: {}\n{}\n", options.error(), kUsage);
    return 2;
  }
  const auto summary = generate_vault(*options);
  if (!summary) {
    fmt::print(stderr, "{}\n", summary.error());
    return 1;
  }
  fmt::print(
      "{} vault, seed {}: {} notes ({:.1f} MB), {} folders up to {} deep, {} attachments, {} other files, "
      "{:.1f} MB in all\n",
      vault_size_name(options->size), options->seed, summary->markdown_files,
      static_cast<double>(summary->markdown_bytes) / 1e6, summary->folders, summary->max_depth,
      summary->attachments, summary->other_files, static_cast<double>(summary->total_bytes) / 1e6);
  return 0;
}
