#include "support/bench_options.hpp"

#include <fmt/core.h>

#include <charconv>

#include "support/bench_vaults.hpp"

namespace brelto::bench {

namespace {

template <class Number>
bool parse_number(std::string_view text, Number& out) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc{} && end == text.data() + text.size() && !text.empty();
}

}  // namespace

std::string bench_usage(std::string_view bench) {
  return fmt::format("usage: {} [--sizes small,medium,large] [--seed N] [--repeat N] [--vaults DIR]", bench);
}

Result<BenchOptions> parse_bench_options(int argc, char** argv) {
  BenchOptions options;
  options.vaults = default_vault_root();
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (i + 1 >= argc) return fail(fmt::format("{} needs a value", option));
    const std::string_view value = argv[++i];
    if (option == "--sizes") {
      options.sizes.clear();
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
      if (!parse_number(value, options.repeat) || options.repeat < 1) {
        return fail(fmt::format("bad repeat count: {}", value));
      }
    } else if (option == "--vaults") {
      options.vaults = std::string(value);
    } else {
      return fail(fmt::format("unknown argument: {}", option));
    }
  }
  return options;
}

std::string times_of(double seconds, double yardstick) {
  return yardstick > 0 ? fmt::format("{:.2f}x", seconds / yardstick) : std::string("-");
}

}  // namespace brelto::bench
