/*
 * Reads the arguments as option and value pairs. It rejects anything other than --size, --seed or
 * --out, and any option left without a value. If an option is repeated, the later value overwrites
 * the earlier one.
 */
#include "gen_vault/cli.hpp"

#include <fmt/core.h>

#include <charconv>
#include <optional>

namespace brelto::gen_vault {

Result<GenerateOptions> parse_command_line(std::span<const std::string_view> args) {
  GenerateOptions options;
  std::optional<VaultSize> size;
  bool have_out = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view option = args[i];
    if (option != "--size" && option != "--seed" && option != "--out") {
      return fail(fmt::format("unknown argument: {}", option));
    }
    if (i + 1 >= args.size()) return fail(fmt::format("{} needs a value", option));
    const std::string_view value = args[++i];
    if (option == "--size") {
      size = parse_vault_size(value);
      if (!size) return fail(fmt::format("unknown size: {} (small, medium, large or huge)", value));
    } else if (option == "--seed") {
      // from_chars rejects a leading sign, a value above 64 bits and any trailing text; the empty
      // check also catches a bare empty value.
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), options.seed);
      if (error != std::errc{} || end != value.data() + value.size() || value.empty()) {
        return fail(fmt::format("the seed must be a whole number from 0 to 18446744073709551615: {}", value));
      }
    } else {
      if (value.empty()) return fail("--out needs a folder");
      options.out = std::string(value);
      have_out = true;
    }
  }
  // The required checks run after the loop, so they fail only when the option never appeared.
  if (!size) return fail("--size is required");
  if (!have_out) return fail("--out is required");
  options.size = *size;
  return options;
}

}  // namespace brelto::gen_vault
