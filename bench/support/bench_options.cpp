/*
 * Turns the shared benchmark command line into BenchOptions. It starts from the header's defaults
 * and from default_vault_root(), then asks git whether the vault root lies in a work tree and
 * refuses it if so. Options come as flag and value pairs, and a later flag overrides an earlier
 * one. --sizes replaces the default list and does not add to it.
 */
#include "support/bench_options.hpp"

#include <fmt/core.h>

#include <charconv>
#include <optional>
#include <system_error>

#include "platform/process.hpp"
#include "support/bench_vaults.hpp"

namespace brelto::bench {

namespace {

// The top of the git work tree that holds `folder` (or its nearest existing
// ancestor), if any.
std::optional<std::string> git_work_tree_of(std::filesystem::path folder) {
  std::error_code error;
  // The vault root may not exist yet, so the loop climbs to the nearest ancestor that is a
  // directory. Reaching a root that is its own parent ends the search with no work tree.
  while (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
    if (folder == folder.parent_path()) return std::nullopt;
    folder = folder.parent_path();
  }
  platform::ProcessOptions git;
  git.argv = {"git", "-C", folder.string(), "rev-parse", "--is-inside-work-tree", "--show-toplevel"};
  git.stderr_mode = platform::OutputMode::Null;
  auto ran = platform::run_to_completion(git);
  // A git failure, or first output other than "true", counts as no work tree.
  if (!ran || !ran->status.success() || !ran->stdout_text.starts_with("true\n")) return std::nullopt;
  // substr(5) drops the "true\n" line, leaving the path printed by --show-toplevel.
  std::string top = ran->stdout_text.substr(5);
  while (!top.empty() && top.back() == '\n') top.pop_back();
  return top;
}

template <class Number>
bool parse_number(std::string_view text, Number& out) {
  // Only text that is wholly one number in range passes. "12" passes, while "12x", "" and values
  // too large for Number fail.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc{} && end == text.data() + text.size() && !text.empty();
}

}  // namespace

std::string bench_usage(std::string_view bench) {
  return fmt::format("usage: {} [--sizes small,medium,large,huge] [--seed N] [--repeat N] [--vaults DIR]", bench);
}

Result<BenchOptions> parse_bench_options(int argc, char** argv) {
  BenchOptions options;
  options.vaults = default_vault_root();
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    // Every option takes the next argument as its value, so a last option with no value fails
    // before its name is even checked.
    if (i + 1 >= argc) return fail(fmt::format("{} needs a value", option));
    const std::string_view value = argv[++i];
    if (option == "--sizes") {
      options.sizes.clear();
      // `start <= size` lets the piece after the last comma be read. "medium,large" gives "medium"
      // and then "large".
      for (std::size_t start = 0; start <= value.size();) {
        const std::size_t comma = std::min(value.find(',', start), value.size());
        const auto size = gen_vault::parse_vault_size(value.substr(start, comma - start));
        if (!size) return fail(fmt::format("unknown size in {}", value));
        options.sizes.push_back(*size);
        start = comma + 1;
      }
    } else if (option == "--seed") {
      if (!parse_number(value, options.seed)) return fail(fmt::format("bad seed: {}", value));
    } else if (option == "--repeat") {
      // A count of 0 would make the best-of loops return 0 s without running anything.
      if (!parse_number(value, options.repeat) || options.repeat < 1) {
        return fail(fmt::format("bad repeat count: {}", value));
      }
    } else if (option == "--vaults") {
      options.vaults = std::string(value);
    } else {
      return fail(fmt::format("unknown argument: {}", option));
    }
  }
  // Making the path absolute first means a relative --vaults is resolved against the current
  // folder before the git check.
  options.vaults = std::filesystem::absolute(options.vaults).lexically_normal();
  if (auto top = git_work_tree_of(options.vaults)) {
    return fail(fmt::format(
        "the vault folder {} is inside the git work tree {}; the app hides git-ignored notes by default, so the "
        "figures would not be of the whole vault. Pick a folder outside every work tree with --vaults DIR or "
        "BRELTO_BENCH_VAULTS.",
        options.vaults.string(), *top));
  }
  return options;
}

std::string times_of(double seconds, double yardstick) {
  // For example, 2.0 s against 0.5 s gives "4.00x". A zero yardstick gives "-" and no division is
  // done.
  return yardstick > 0 ? fmt::format("{:.2f}x", seconds / yardstick) : std::string("-");
}

}  // namespace brelto::bench
