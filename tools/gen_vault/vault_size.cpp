#include "gen_vault/vault_size.hpp"

namespace brelto::gen_vault {

namespace {

// The large vault is about 25,000 notes and 80 MB of Markdown in about 1,500
// folders; the others keep its proportions where it matters for speed
// (notes per folder, share of long notes). The huge one is four times the
// large one, about 100,000 notes and 275 MB of Markdown.
// Awkward files (about forty) come on top of `notes`.
constexpr SizeProfile kSmall{170, 20, 7, 12, 6, 1, 1'200'000, 1'500'000};
constexpr SizeProfile kMedium{2'965, 180, 7, 120, 30, 2, 2'500'000, 4'000'000};
constexpr SizeProfile kLarge{24'962, 1'500, 7, 600, 120, 4, 2'000'000, 6'000'000};
constexpr SizeProfile kHuge{99'850, 6'000, 7, 2'400, 480, 5, 2'000'000, 6'000'000};

}  // namespace

std::optional<VaultSize> parse_vault_size(std::string_view name) {
  if (name == "small") return VaultSize::Small;
  if (name == "medium") return VaultSize::Medium;
  if (name == "large") return VaultSize::Large;
  if (name == "huge") return VaultSize::Huge;
  return std::nullopt;
}

std::string_view vault_size_name(VaultSize size) {
  switch (size) {
    case VaultSize::Small:
      return "small";
    case VaultSize::Medium:
      return "medium";
    case VaultSize::Large:
      return "large";
    case VaultSize::Huge:
      return "huge";
  }
  return "small";
}

const SizeProfile& size_profile(VaultSize size) {
  switch (size) {
    case VaultSize::Small:
      return kSmall;
    case VaultSize::Medium:
      return kMedium;
    case VaultSize::Large:
      return kLarge;
    case VaultSize::Huge:
      return kHuge;
  }
  return kSmall;
}

}  // namespace brelto::gen_vault
