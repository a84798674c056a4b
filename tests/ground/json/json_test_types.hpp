/*
 * Declares the record and enum types the json codec tests read and write, and registers each with
 * the codec by specializing Enum and Record in brelto::json. An Enum specialization gives a name
 * and a table of enumerator-to-string pairs; a Record specialization gives a name and a tuple of
 * field(key, member) entries, whose order is the order members are written, with per-field
 * modifiers such as skip_if_unset. The two helpers at the end fold a read into one string, "ok" or
 * the error, so test tables compare success and failure alike: text_error reads T from text with
 * read, while value_error parses to a Value and then calls from_value.
 */
#pragma once
// Records and enums the codec tests read and write.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "json/record.hpp"

namespace brelto::json::testing {

enum class CoordinateSpace { Physical, Logical };
enum class Theme { Light, Dark, System };
enum class Lone { Only };
enum class Never {};

struct WindowFrame {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const WindowFrame&, const WindowFrame&) = default;
};

struct Single {
  std::uint32_t value = 0;
  friend bool operator==(const Single&, const Single&) = default;
};

// A required key and an optional one.
struct Entry {
  std::string id;
  // With no skip_if_unset on its field, an unset size is still written, as "size":null.
  std::optional<std::uint32_t> size;
  friend bool operator==(const Entry&, const Entry&) = default;
};

// Defaulted fields after a required one.
struct Prefs {
  std::string theme;
  bool spellcheck = true;
  std::int64_t zoom = 100;
  friend bool operator==(const Prefs&, const Prefs&) = default;
};

struct Note {
  std::string title;
  // Its field is marked skip_if_unset, so an unset tag leaves the "tag" key out of the output.
  std::optional<std::string> tag;
  friend bool operator==(const Note&, const Note&) = default;
};

struct Monitor {
  std::string name;
  CoordinateSpace space = CoordinateSpace::Physical;
  // Like Entry::size, an unset scale is written as null rather than left out.
  std::optional<double> scale;
  friend bool operator==(const Monitor&, const Monitor&) = default;
};

// Records in a record, a list of records, maps, an enum list.
struct Vault {
  std::string path;
  WindowFrame frame;
  std::vector<Note> notes;
  // Written in insertion order ("b" before "a"), whereas the std::map flags below come out sorted
  // by key.
  OrderedMap<std::uint32_t> counts;
  std::map<std::string, bool> flags;
  std::vector<Theme> themes;
  friend bool operator==(const Vault&, const Vault&) = default;
};

struct Settings {
  Theme theme = Theme::System;
  std::optional<std::string> font;
  std::vector<Monitor> monitors;
  friend bool operator==(const Settings&, const Settings&) = default;
};

// A command reply: a name and an arbitrary payload.
struct Reply {
  std::string command;
  // Holds any JSON value. The record's own object counts as one nesting level above it, so a
  // payload may nest one level less than a top-level value.
  Value payload;
  std::optional<std::string> error;
  friend bool operator==(const Reply&, const Reply&) = default;
};

// Nesting follows the data: [[[...]]] alternates Tree and its list.
struct Tree {
  std::vector<Tree> children;
  friend bool operator==(const Tree&, const Tree&) = default;
};

// Every scalar type once.
struct Scalars {
  bool flag = false;
  std::int8_t i8 = 0;
  std::uint16_t u16 = 0;
  std::int64_t i64 = 0;
  std::uint64_t u64 = 0;
  float f32 = 0;
  double f64 = 0;
  std::string text;
  // Carries no data and is written as null.
  std::monostate unit;
  friend bool operator==(const Scalars&, const Scalars&) = default;
};

}  // namespace brelto::json::testing

namespace brelto::json {

// Each pair in variants links an enumerator to the string it is written as; Theme::Dark, for one,
// is written "dark".
template <>
struct Enum<testing::CoordinateSpace> {
  static constexpr std::string_view name = "CoordinateSpace";
  static constexpr std::array variants{std::pair{testing::CoordinateSpace::Physical, std::string_view{"physical"}},
                                       std::pair{testing::CoordinateSpace::Logical, std::string_view{"logical"}}};
};

template <>
struct Enum<testing::Theme> {
  static constexpr std::string_view name = "Theme";
  static constexpr std::array variants{std::pair{testing::Theme::Light, std::string_view{"light"}},
                                       std::pair{testing::Theme::Dark, std::string_view{"dark"}},
                                       std::pair{testing::Theme::System, std::string_view{"system"}}};
};

template <>
struct Enum<testing::Lone> {
  static constexpr std::string_view name = "Lone";
  static constexpr std::array variants{std::pair{testing::Lone::Only, std::string_view{"only"}}};
};

// With no enumerators the table is empty, and the std::array element type must be spelled out
// because there are no pairs to deduce it from.
template <>
struct Enum<testing::Never> {
  static constexpr std::string_view name = "Never";
  static constexpr std::array<std::pair<testing::Never, std::string_view>, 0> variants{};
};

template <>
struct Record<testing::WindowFrame> {
  static constexpr std::string_view name = "WindowFrame";
  static constexpr auto fields =
      std::tuple{field("x", &testing::WindowFrame::x), field("y", &testing::WindowFrame::y),
                 field("width", &testing::WindowFrame::width), field("height", &testing::WindowFrame::height)};
};

template <>
struct Record<testing::Single> {
  static constexpr std::string_view name = "Single";
  // The member is written and read under the key "a", not "value"; the skip tests rely on this and
  // treat their "z" key as unknown.
  static constexpr auto fields = std::tuple{field("a", &testing::Single::value)};
};

template <>
struct Record<testing::Entry> {
  static constexpr std::string_view name = "Entry";
  static constexpr auto fields = std::tuple{field("id", &testing::Entry::id), field("size", &testing::Entry::size)};
};

template <>
struct Record<testing::Prefs> {
  static constexpr std::string_view name = "Prefs";
  static constexpr auto fields =
      std::tuple{field("theme", &testing::Prefs::theme), field("spellcheck", &testing::Prefs::spellcheck).defaulted(),
                 field("zoom", &testing::Prefs::zoom).defaulted()};
};

template <>
struct Record<testing::Note> {
  static constexpr std::string_view name = "Note";
  static constexpr auto fields =
      std::tuple{field("title", &testing::Note::title), field("tag", &testing::Note::tag).skip_if_unset()};
};

template <>
struct Record<testing::Monitor> {
  static constexpr std::string_view name = "Monitor";
  static constexpr auto fields = std::tuple{field("name", &testing::Monitor::name),
                                            field("space", &testing::Monitor::space),
                                            field("scale", &testing::Monitor::scale)};
};

template <>
struct Record<testing::Vault> {
  static constexpr std::string_view name = "Vault";
  static constexpr auto fields = std::tuple{
      field("path", &testing::Vault::path),           field("frame", &testing::Vault::frame),
      field("notes", &testing::Vault::notes),         field("counts", &testing::Vault::counts).defaulted(),
      field("flags", &testing::Vault::flags).defaulted(), field("themes", &testing::Vault::themes).defaulted()};
};

template <>
struct Record<testing::Settings> {
  static constexpr std::string_view name = "Settings";
  static constexpr auto fields =
      std::tuple{field("theme", &testing::Settings::theme).defaulted(), field("font", &testing::Settings::font),
                 field("monitors", &testing::Settings::monitors).defaulted()};
};

template <>
struct Record<testing::Reply> {
  static constexpr std::string_view name = "Reply";
  static constexpr auto fields =
      std::tuple{field("command", &testing::Reply::command), field("payload", &testing::Reply::payload),
                 field("error", &testing::Reply::error).skip_if_unset()};
};

template <>
struct Record<testing::Tree> {
  static constexpr std::string_view name = "Tree";
  static constexpr auto fields = std::tuple{field("children", &testing::Tree::children)};
};

template <>
struct Record<testing::Scalars> {
  static constexpr std::string_view name = "Scalars";
  static constexpr auto fields = std::tuple{
      field("flag", &testing::Scalars::flag), field("i8", &testing::Scalars::i8),
      field("u16", &testing::Scalars::u16),   field("i64", &testing::Scalars::i64),
      field("u64", &testing::Scalars::u64),   field("f32", &testing::Scalars::f32),
      field("f64", &testing::Scalars::f64),   field("text", &testing::Scalars::text),
      field("unit", &testing::Scalars::unit)};
};

}  // namespace brelto::json

namespace brelto::json::testing {

// The error of reading `text` as T, or "ok".
template <class T>
std::string text_error(std::string_view text) {
  auto result = read<T>(text);
  return result ? std::string("ok") : result.error();
}

// The error of reading the value `text` parses to as T, or "ok".
template <class T>
std::string value_error(std::string_view text) {
  auto value = parse(text);
  // The prefix lets a row tell a failed parse from a failed conversion.
  if (!value) return "parse failed: " + value.error();
  auto result = from_value<T>(*value);
  return result ? std::string("ok") : result.error();
}

}  // namespace brelto::json::testing
