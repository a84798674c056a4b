#pragma once
// The rules every walk over a vault shares with the note commands, so that
// what a listing, the note cache, the search index or a search shows is
// exactly what the note commands then open:
//
// - A link is kept only when its target, links resolved, is the vault
//   folder or lies inside it (the commands judge every path by its
//   canonical form). A link that leads out of the vault, or nowhere, is
//   passed over without a message, and nothing behind it is read.
// - An entry whose name is not valid UTF-8 is passed over with a warning:
//   the page names files by UTF-8 text, and a lossy spelling would name a
//   file that does not exist.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace brelto::vault {

// The vault folder in canonical form, resolved once per walk.
class VaultBounds {
 public:
  explicit VaultBounds(const std::filesystem::path& vault);

  // The canonical form of the link at `link` (a path the walk reached below
  // the vault) when its target is the vault folder or inside it; none when
  // it leads out, leads nowhere, or the vault folder could not be resolved.
  std::optional<std::string> resolve_link(const std::filesystem::path& link) const;
  bool link_stays_inside(const std::filesystem::path& link) const { return resolve_link(link).has_value(); }

 private:
  std::optional<std::string> root_;
};

// True when `name` (an entry of `folder`) is valid UTF-8. Otherwise logs
// "Skipping entry whose name is not valid UTF-8: {path}" (bytes that are
// not UTF-8 written as \xNN) at warn level under "brelto_lib::vault",
// once per path while a ScanWarnings is open on this thread, and returns
// false.
bool listable_name(const std::filesystem::path& folder, std::string_view name);

// One scan, as the page sees it: a listing or a search may walk the vault
// more than once, and each refused name is reported once per scan. Scopes
// nest: an inner one adds nothing to the outer.
class ScanWarnings {
 public:
  ScanWarnings();
  ~ScanWarnings();
  ScanWarnings(const ScanWarnings&) = delete;
  ScanWarnings& operator=(const ScanWarnings&) = delete;

 private:
  std::unordered_set<std::string> warned_;

  friend bool listable_name(const std::filesystem::path& folder, std::string_view name);
};

}  // namespace brelto::vault
