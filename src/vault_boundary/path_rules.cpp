/*
 * Holds the path rules the vault checks share: refusing a NUL in one or several texts, testing for
 * blankness, and canonicalising a path whose tail need not exist yet. canonicalize_allow_missing
 * walks up to the nearest existing ancestor, canonicalises it, and reattaches the missing names in
 * their original order.
 */
#include "vault_boundary/path_rules.hpp"

#include <system_error>
#include <utility>
#include <vector>

#include "text/unicode.hpp"

namespace brelto::vault_boundary {

namespace fs = std::filesystem;

namespace {

bool counts(const fs::path& component) { return !component.empty() && component != "."; }

}  // namespace

Status refuse_nul_path(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return fail(std::string(kPathHasNul));
  return {};
}

Status refuse_nul_paths(std::initializer_list<std::optional<std::string_view>> paths) {
  for (const auto& path : paths) {
    // An absent optional is skipped, so an unset vault_path passes.
    if (!path) continue;
    if (auto clean = refuse_nul_path(*path); !clean) return clean;
  }
  return {};
}

Status refuse_nul_paths(const std::vector<std::string>& paths) {
  for (const auto& path : paths) {
    if (auto clean = refuse_nul_path(path); !clean) return clean;
  }
  return {};
}

bool is_blank(std::string_view text) { return text::trim_white_space(text).empty(); }

Result<fs::path> canonicalize_allow_missing(const fs::path& path) {
  if (auto clean = refuse_nul_path(std::string_view(path.native())); !clean) return fail(std::move(clean).error());
  fs::path current = path;
  std::vector<fs::path> missing;  // innermost first
  for (;;) {
    if (current.empty()) return fail(std::string(kOutsideVault));
    std::error_code ec;
    const fs::file_status found = fs::status(current, ec);
    if (!ec && fs::exists(found)) {
      fs::path canonical = fs::canonical(current, ec);
      if (ec) return fail(std::string(kOutsideVault));
      // Example: for /v/new/a.md with only /v present, missing holds [a.md, new], and reversed it
      // gives canonical(/v)/new/a.md.
      for (auto name = missing.rbegin(); name != missing.rend(); ++name) canonical /= *name;
      return canonical;
    }
    const fs::path name = current.filename();
    // A trailing separator or a `.` adds nothing to the path.
    if (!counts(name)) {
      // Reaching the root with nothing existing fails instead of looping.
      if (!current.has_relative_path()) return fail(std::string(kOutsideVault));
      current = current.parent_path();
      continue;
    }
    // A missing `..` cannot be resolved without its parent, so it is refused.
    if (name == "..") return fail(std::string(kOutsideVault));
    // A link whose target is missing would let a write land wherever it
    // points, so it is never taken for a name yet to be created.
    std::error_code link_ec;
    if (fs::is_symlink(fs::symlink_status(current, link_ec)) && !link_ec) return fail(std::string(kOutsideVault));
    // A relative path with every component missing has no ancestor left to resolve and is refused.
    if (!current.has_parent_path() || current.parent_path() == current) return fail(std::string(kOutsideVault));
    missing.push_back(name);
    current = current.parent_path();
  }
}

}  // namespace brelto::vault_boundary
