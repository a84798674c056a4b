// Finding the frontmatter block and editing one key in it. The input is
// cut at NUL bytes: a selector byte, then the note, the key and the value's
// parts. The selector picks the kind of value.
//
// A set key is found again by the YAML reader with the value written, a
// second identical edit changes nothing, and a removal leaves no top-level
// entry of the key; for a block the YAML parser reads, the edit keeps it
// readable or is refused.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/text.hpp"
#include "frontmatter/edit.hpp"
#include "frontmatter/entry_spans.hpp"
#include "frontmatter/keys.hpp"
#include "frontmatter/render.hpp"
#include "frontmatter/split.hpp"
#include "support/fuzz_support.hpp"
#include "vault/parsing/frontmatter_reader.hpp"

namespace frontmatter = brelto::frontmatter;
namespace vault = brelto::vault;

namespace {

bool inside(std::string_view part, std::string_view whole) {
  return part.empty() || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

void check_split(std::string_view text) {
  const frontmatter::FrontmatterSplit split = frontmatter::split_frontmatter(text);
  if (const auto* found = std::get_if<frontmatter::frontmatter_split::Found>(&split)) {
    BRELTO_FUZZ_CHECK(inside(found->yaml, text) && inside(found->body, text));
  } else if (const auto* unclosed = std::get_if<frontmatter::frontmatter_split::Unclosed>(&split)) {
    BRELTO_FUZZ_CHECK(inside(unclosed->rest, text));
  }
  if (auto body = frontmatter::note_body(text)) BRELTO_FUZZ_CHECK(inside(*body, text));
}

bool plain_key(std::string_view key) {
  if (key.empty()) return false;
  for (char c : key) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!plain) return false;
  }
  return true;
}

std::optional<frontmatter::FrontmatterValue> value_of(std::uint8_t selector, const std::vector<std::string_view>& parts) {
  const std::string_view first = parts.size() > 3 ? parts[3] : std::string_view{};
  switch (selector % 6) {
    case 0: return std::nullopt;
    case 1: return frontmatter::FrontmatterValue{std::monostate{}};
    case 2: return frontmatter::FrontmatterValue{std::string(first)};
    case 3: {
      double number = 0;
      std::string bytes(first.substr(0, sizeof number));
      bytes.resize(sizeof number, '\0');
      std::memcpy(&number, bytes.data(), sizeof number);
      return frontmatter::FrontmatterValue{number};
    }
    case 4: return frontmatter::FrontmatterValue{!first.empty()};
    default: {
      std::vector<std::string> items;
      for (std::size_t i = 3; i < parts.size(); ++i) items.emplace_back(parts[i]);
      return frontmatter::FrontmatterValue{std::move(items)};
    }
  }
}

bool removal(const std::optional<frontmatter::FrontmatterValue>& value) {
  return !value || std::holds_alternative<std::monostate>(*value);
}

// The value as the YAML reader must give it back, for the kinds whose form
// is fixed (numbers are left out: integral ones read back as integers).
std::optional<vault::YamlValue> expected_yaml(const frontmatter::FrontmatterValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return vault::YamlValue(*text);
  if (const auto* flag = std::get_if<bool>(&value)) return vault::YamlValue(*flag);
  if (const auto* items = std::get_if<std::vector<std::string>>(&value)) {
    vault::YamlValue::List list;
    for (const auto& item : *items) list.emplace_back(item);
    return vault::YamlValue(std::move(list));
  }
  return std::nullopt;
}

bool all_utf8(std::string_view key, const frontmatter::FrontmatterValue& value) {
  if (!brelto::is_valid_utf8(key)) return false;
  if (const auto* text = std::get_if<std::string>(&value)) return brelto::is_valid_utf8(*text);
  if (const auto* items = std::get_if<std::vector<std::string>>(&value)) {
    for (const auto& item : *items)
      if (!brelto::is_valid_utf8(item)) return false;
  }
  return true;
}

void check_read_back(std::string_view key, const frontmatter::FrontmatterValue& value) {
  const auto expected = expected_yaml(value);
  if (!expected || !all_utf8(key, value)) return;
  // YAML allows an implicit key of at most 1024 characters; a longer one
  // is written all the same and the block then no longer parses.
  if (frontmatter::render_frontmatter_key(key).size() > 1000) return;
  auto edited = frontmatter::edit_frontmatter_key("", key, value);
  BRELTO_FUZZ_CHECK(edited.has_value());
  const vault::NoteFrontmatter note = vault::read_note_frontmatter(*edited);
  BRELTO_FUZZ_CHECK(note.data.has_value() && note.data->is_mapping());
  const vault::YamlValue* found = note.data->find(key);
  BRELTO_FUZZ_CHECK(found != nullptr);
  BRELTO_FUZZ_CHECK(*found == *expected);
}

// The value set in a block the parser reads is the one the reader finds,
// when the reader takes the edited block at all (its limits on nesting and
// aliases, a key that is a list, are not the parser's).
void check_value_in(std::string_view note, std::string_view key, const frontmatter::FrontmatterValue& value) {
  const auto expected = expected_yaml(value);
  if (!expected || !all_utf8(key, value) || frontmatter::render_frontmatter_key(key).size() > 1000) return;
  const vault::NoteFrontmatter read = vault::read_note_frontmatter(note);
  if (!read.data || !read.data->is_mapping()) return;
  const vault::YamlValue* found = read.data->find(key);
  BRELTO_FUZZ_CHECK(found != nullptr);
  BRELTO_FUZZ_CHECK(*found == *expected);
}

// The lines between the fences of a found block, with the line end of the
// last one: what the entries are found in.
std::string_view block_of(std::string_view text, const frontmatter::frontmatter_split::Found& found) {
  const auto begin = static_cast<std::size_t>(found.yaml.data() - text.data());
  const auto end = static_cast<std::size_t>(found.body.data() - text.data()) - 3;
  return text.substr(begin, end - begin);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  brelto::fuzz::quiet_logging();
  if (size == 0) return 0;
  const std::vector<std::string_view> parts = brelto::fuzz::split_at_nul(brelto::fuzz::as_text(data + 1, size - 1));
  const std::string_view note = parts[0];
  const std::string_view key = parts.size() > 1 ? parts[1] : "title";
  const auto value = value_of(data[0], parts);

  check_split(note);
  auto edited = frontmatter::edit_frontmatter_key(note, key, value);
  const frontmatter::FrontmatterSplit split = frontmatter::split_frontmatter(note);
  if (std::holds_alternative<frontmatter::frontmatter_split::Unclosed>(split)) {
    BRELTO_FUZZ_CHECK(!edited.has_value());
    return 0;
  }
  const auto* found = std::get_if<frontmatter::frontmatter_split::Found>(&split);
  // Whether the YAML parser reads the block: the edit then goes by its
  // entries, and is refused rather than leave a block it cannot read.
  const bool structured =
      found != nullptr && frontmatter::detail::frontmatter_entry_spans(block_of(note, *found)).has_value();
  if (!edited.has_value()) {
    BRELTO_FUZZ_CHECK(structured && edited.error().starts_with("Cannot edit frontmatter key "));
    return 0;
  }
  check_split(*edited);
  if (removal(value) && std::holds_alternative<frontmatter::frontmatter_split::NoBlock>(split)) {
    BRELTO_FUZZ_CHECK(*edited == note);
  }
  if (!removal(value)) {
    BRELTO_FUZZ_CHECK(std::holds_alternative<frontmatter::frontmatter_split::Found>(frontmatter::split_frontmatter(*edited)));
  }

  if (removal(value) && structured) {
    const frontmatter::FrontmatterSplit after = frontmatter::split_frontmatter(*edited);
    const auto entries =
        frontmatter::detail::frontmatter_entry_spans(block_of(*edited, std::get<frontmatter::frontmatter_split::Found>(after)));
    BRELTO_FUZZ_CHECK(entries.has_value());
    for (const auto& entry : entries->entries) {
      BRELTO_FUZZ_CHECK(!entry.key || !frontmatter::frontmatter_keys_equal(*entry.key, key));
    }
  }
  // A block the parser reads is edited in place and stays readable, so a
  // second identical edit finds the entry the first one wrote. (A block it
  // refuses is edited by key lines, which the first edit may turn into a
  // block it reads.) An implicit key is at most 1024 characters long.
  if (plain_key(key) && key.size() <= 1000 && (structured || found == nullptr)) {
    auto again = frontmatter::edit_frontmatter_key(*edited, key, value);
    BRELTO_FUZZ_CHECK(again.has_value());
    BRELTO_FUZZ_CHECK(*again == *edited);
  }
  if (value && structured) check_value_in(*edited, key, *value);
  if (value) check_read_back(key, *value);
  return 0;
}
