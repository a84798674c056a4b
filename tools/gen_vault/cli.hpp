#pragma once
// The command line of gen_vault:
//   gen_vault --size small|medium|large --seed N --out DIR

#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "gen_vault/generator.hpp"

namespace brelto::gen_vault {

inline constexpr std::string_view kUsage = "usage: gen_vault --size small|medium|large --seed N --out DIR";

// The arguments after the program name. `--seed` defaults to 1; `--size`
// and `--out` are required. Errors name the faulty argument.
Result<GenerateOptions> parse_command_line(std::span<const std::string_view> args);

}  // namespace brelto::gen_vault
