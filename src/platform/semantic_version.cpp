/*
 * Parses and orders semantic versions. parse_semantic_version splits off build metadata at the
 * first '+' and then the pre-release at the first '-' of what remains. It then requires exactly
 * three dotted numbers without leading zeros. The ordering compares the three numbers, puts a
 * version with a pre-release below the same version without one, and then compares pre-release
 * identifiers one by one. Build metadata takes no part in ordering or in equality.
 */
#include "platform/semantic_version.hpp"

#include <vector>

namespace brelto::platform {

namespace {

// Empty text is not digits, so an empty part never parses as a number.
bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Only ASCII letters, digits and '-' are allowed, and an empty part is refused, which rejects
// "1.0.0-", "1.0.0-a..b" and a trailing dot.
bool identifier_chars(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Splits at every dot and keeps empty pieces: "rc.1" gives [rc, 1], "a." gives [a, ""], and empty
// text gives one empty piece.
std::vector<std::string_view> dotted(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

Result<std::uint64_t> version_number(std::string_view text, std::string_view what) {
  if (!all_digits(text)) return fail("invalid " + std::string(what) + " in version \"" + std::string(text) + "\"");
  if (text.size() > 1 && text.front() == '0') return fail("leading zero in " + std::string(what));
  // At most 19 digits, and the largest, 9999999999999999999, still fits a uint64, so the loop
  // below cannot overflow.
  if (text.size() > 19) return fail(std::string(what) + " is too large");
  std::uint64_t value = 0;
  for (char c : text) value = value * 10 + static_cast<std::uint64_t>(c - '0');
  return value;
}

}  // namespace

std::strong_ordering SemanticVersion::operator<=>(const SemanticVersion& other) const {
  if (auto c = major <=> other.major; c != 0) return c;
  if (auto c = minor <=> other.minor; c != 0) return c;
  if (auto c = patch <=> other.patch; c != 0) return c;
  // A pre-release sorts below the same version without one: 1.0.0-rc against 1.0.0 compares false
  // <=> true, which is less; two empty pre-releases are equal.
  if (pre_release.empty() || other.pre_release.empty()) {
    return pre_release.empty() <=> other.pre_release.empty();
  }
  const auto mine = dotted(pre_release);
  const auto theirs = dotted(other.pre_release);
  // Identifiers that are both non-numeric compare byte by byte in ASCII order, so uppercase
  // letters sort before lowercase ones.
  for (std::size_t i = 0; i < mine.size() && i < theirs.size(); ++i) {
    const bool mine_numeric = all_digits(mine[i]);
    const bool theirs_numeric = all_digits(theirs[i]);
    if (mine_numeric && theirs_numeric) {
      // Numbers without leading zeros compare by length first and then digit by digit, so "10"
      // sorts above "9" without being converted.
      if (auto c = mine[i].size() <=> theirs[i].size(); c != 0) return c;
      if (auto c = mine[i].compare(theirs[i]) <=> 0; c != 0) return c;
    } else if (mine_numeric != theirs_numeric) {
      // Numeric identifiers order below alphanumeric ones.
      return mine_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = mine[i].compare(theirs[i]) <=> 0; c != 0) {
      return c;
    }
  }
  // When every shared identifier matches, the shorter list is less, so 1.0.0-alpha <
  // 1.0.0-alpha.1.
  return mine.size() <=> theirs.size();
}

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion version;
  std::string_view core = text;
  // '+' is looked for first, so a '-' inside build metadata such as 1.0.0+build-7 is not taken as
  // a pre-release.
  if (std::size_t plus = core.find('+'); plus != std::string_view::npos) {
    version.build = std::string(core.substr(plus + 1));
    for (auto part : dotted(version.build)) {
      if (!identifier_chars(part)) return fail("invalid build metadata in version \"" + std::string(text) + "\"");
    }
    core = core.substr(0, plus);
  }
  // The first '-' starts the pre-release, so 1.0.0-rc-1 has pre-release rc-1; 1.2.3-rc.1+b5 leaves
  // build b5, pre-release rc.1 and core 1.2.3.
  if (std::size_t dash = core.find('-'); dash != std::string_view::npos) {
    version.pre_release = std::string(core.substr(dash + 1));
    for (auto part : dotted(version.pre_release)) {
      if (!identifier_chars(part)) return fail("invalid pre-release in version \"" + std::string(text) + "\"");
      if (all_digits(part) && part.size() > 1 && part.front() == '0') return fail("leading zero in pre-release");
    }
    core = core.substr(0, dash);
  }
  auto parts = dotted(core);
  if (parts.size() != 3) return fail("version \"" + std::string(text) + "\" is not major.minor.patch");
  auto major = version_number(parts[0], "major version");
  // The number's own error is passed on unchanged.
  if (!major) return tl::unexpected(major.error());
  auto minor = version_number(parts[1], "minor version");
  if (!minor) return tl::unexpected(minor.error());
  auto patch = version_number(parts[2], "patch version");
  if (!patch) return tl::unexpected(patch.error());
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

}  // namespace brelto::platform
