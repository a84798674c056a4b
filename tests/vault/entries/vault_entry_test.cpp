// VaultEntry in its JSON form: the exact bytes written, the round trip, and
// what the strict reader accepts and refuses.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/record.hpp"
#include "json/value.hpp"
#include "vault/entries/vault_entry.hpp"

namespace brelto::vault {
namespace {

// A property value as the readers make one: the keys of its objects in
// ascending order.
PropertyValue property_value(std::string_view json_text) {
  PropertyValue value = PropertyValue::parse(json_text);
  sort_object_keys(value);
  return value;
}

// Every field is set to a value that stresses the writer: UTF-8 names, a quote and a tab to
// escape, a control byte, the largest 64-bit file size and 32-bit word count, a negative favourite
// index, and a zero creation time that must print as 0, not null.
VaultEntry full_entry() {
  VaultEntry e;
  e.path = "/v/notes/Caf\xC3\xA9.md";
  e.filename = "Caf\xC3\xA9.md";
  e.title = "Say \"hi\"\tCaf\xC3\xA9";
  e.id = "a1b2c3d";
  e.tags = {"work", "ideas"};
  e.status = "active";
  e.archived = true;
  e.modified_at = 1741940813;
  e.created_at = 0;
  e.file_size = 18446744073709551615u;
  e.snippet = "line\nbreak \\ slash / \x01";
  e.relationships = {{"related", {"[[A]]", "[[B]]"}}};
  e.icon = "rocket";
  e.note_width = "300px";
  e.organized = true;
  e.favorite = true;
  e.favorite_index = -3;
  e.word_count = 4294967295u;
  e.outgoing_links = {"A", "B#h"};
  // The nested value is given out of key order, "b" before "a", so the expected output shows the
  // writer emitting the sorted order.
  e.properties = {{"n", PropertyValue(2.5)},
                  {"nested", property_value(R"({"b":[1,-2,{"z":null,"y":true}],"a":"x"})")}};
  e.has_h1 = true;
  e.file_kind = "markdown";
  return e;
}

std::string written(const VaultEntry& entry) {
  std::string out;
  write_vault_entry_json(out, entry);
  return out;
}

TEST(VaultEntryJson, WritesEveryFieldInOrderCompactly) {
  EXPECT_EQ(written(full_entry()),
            "{\"path\":\"/v/notes/Caf\xC3\xA9.md\",\"filename\":\"Caf\xC3\xA9.md\","
            "\"title\":\"Say \\\"hi\\\"\\tCaf\xC3\xA9\",\"id\":\"a1b2c3d\",\"tags\":[\"work\",\"ideas\"],"
            "\"status\":\"active\",\"archived\":true,\"modifiedAt\":1741940813,\"createdAt\":0,"
            "\"fileSize\":18446744073709551615,\"snippet\":\"line\\nbreak \\\\ slash / \\u0001\","
            "\"relationships\":{\"related\":[\"[[A]]\",\"[[B]]\"]},\"icon\":\"rocket\",\"noteWidth\":\"300px\","
            "\"organized\":true,\"favorite\":true,\"favoriteIndex\":-3,\"wordCount\":4294967295,"
            "\"outgoingLinks\":[\"A\",\"B#h\"],"
            "\"properties\":{\"n\":2.5,\"nested\":{\"a\":\"x\",\"b\":[1,-2,{\"y\":true,\"z\":null}]}},"
            "\"hasH1\":true,\"fileKind\":\"markdown\"}");
}

// An unset id is left out altogether, while status, both times, icon, noteWidth and favoriteIndex
// appear as null; empty lists and maps are written as [] and {}.
TEST(VaultEntryJson, LeavesOutAnUnsetIdButWritesOtherUnsetOptionalsAsNull) {
  VaultEntry e;
  e.path = "a.pdf";
  e.filename = "a.pdf";
  e.title = "a.pdf";
  e.file_kind = "pdf";
  EXPECT_EQ(written(e),
            R"({"path":"a.pdf","filename":"a.pdf","title":"a.pdf","tags":[],"status":null,"archived":false,)"
            R"("modifiedAt":null,"createdAt":null,"fileSize":0,"snippet":"","relationships":{},"icon":null,)"
            R"("noteWidth":null,"organized":false,"favorite":false,"favoriteIndex":null,"wordCount":0,)"
            R"("outgoingLinks":[],"properties":{},"hasH1":false,"fileKind":"pdf"})");
}

// Infinity and NaN have no JSON form and become null, while negative zero keeps both its sign and
// a decimal point as -0.0.
TEST(VaultEntryJson, WritesANonFiniteNumberAsNull) {
  VaultEntry e;
  e.properties = {{"inf", PropertyValue(std::numeric_limits<double>::infinity())},
                  {"nan", PropertyValue(std::numeric_limits<double>::quiet_NaN())},
                  {"neg", PropertyValue(-0.0)}};
  // Only the properties part is searched, so the rest of the default entry need not be spelled
  // out.
  EXPECT_NE(written(e).find(R"("properties":{"inf":null,"nan":null,"neg":-0.0})"), std::string::npos) << written(e);
}

// An empty list is "[]", and a longer one joins each entry's single-entry text with commas and no
// spaces; the list reader then returns equal entries.
TEST(VaultEntryJson, WritesListsOfEntries) {
  std::string out;
  write_vault_entries_json(out, {});
  EXPECT_EQ(out, "[]");
  const std::vector<VaultEntry> two{full_entry(), VaultEntry{}};
  out.clear();
  write_vault_entries_json(out, two);
  EXPECT_EQ(out, "[" + written(two[0]) + "," + written(two[1]) + "]");
  auto back = parse_vault_entries_json(out);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, two);
}

// The values of an entry as the array form lists them (an unset id as null).
std::string as_array(const VaultEntry& entry, bool with_file_kind = true) {
  // The 22 keys are listed in the writer's order. A key the object lacks, here an unset id,
  // becomes a default json::Value, and leaving out fileKind gives the 21-value form.
  const auto object = json::Value::parse(written(entry));
  json::Value array = json::Value::array();
  for (std::string_view key : {"path",          "filename",   "title",     "id",       "tags",          "status",
                               "archived",      "modifiedAt", "createdAt", "fileSize", "snippet",       "relationships",
                               "icon",          "noteWidth",  "organized", "favorite", "favoriteIndex", "wordCount",
                               "outgoingLinks", "properties", "hasH1",     "fileKind"}) {
    if (key == "fileKind" && !with_file_kind) continue;
    const auto found = object.find(key);
    array.push_back(found == object.end() ? json::Value() : *found);
  }
  return array.dump();
}

// Each entry must survive three readers: the object text, the array form and a parsed json value.
// Writing the result again must also give the same bytes, so the text form is stable.
TEST(VaultEntryJson, EveryWrittenEntryReadsBackEqual) {
  VaultEntry unsigned_extremes = full_entry();
  unsigned_extremes.id.reset();
  // These values check that 64-bit numbers pass without loss: the largest unsigned time and
  // property, and the smallest signed index and property. 100.0 and 1.5e-7 must come back as the
  // same doubles, and the nested empty list, empty object, empty string and null must all survive.
  unsigned_extremes.modified_at = std::numeric_limits<std::uint64_t>::max();
  unsigned_extremes.favorite_index = std::numeric_limits<std::int64_t>::min();
  unsigned_extremes.properties = {{"big", PropertyValue(std::numeric_limits<std::uint64_t>::max())},
                                  {"neg", PropertyValue(std::numeric_limits<std::int64_t>::min())},
                                  {"tiny", PropertyValue(1.5e-7)},
                                  {"whole", PropertyValue(100.0)},
                                  {"list", PropertyValue::parse(R"([[], {}, "", null])")}};
  // A file entry has only its path and kind set, so most of its fields round-trip at their
  // defaults.
  VaultEntry file;
  file.path = "img/x.png";
  file.file_kind = "image";
  for (const VaultEntry& entry : {full_entry(), unsigned_extremes, file, VaultEntry{}}) {
    SCOPED_TRACE(written(entry));
    auto back = parse_vault_entry_json(written(entry));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, entry);
    EXPECT_EQ(written(*back), written(entry));
    auto from_array = parse_vault_entry_json(as_array(entry));
    ASSERT_TRUE(from_array) << from_array.error();
    EXPECT_EQ(*from_array, entry);
    // The same through a parsed value, as records that hold entries read them.
    auto from_value = json::from_value<VaultEntry>(json::to_value(entry));
    ASSERT_TRUE(from_value) << from_value.error();
    EXPECT_EQ(*from_value, entry);
  }
}

// The array form is positional. Twenty-one values are accepted and fileKind then defaults to
// "markdown". Twenty are refused with a length error reported at the end of the text, and a 23rd
// value is refused as trailing characters. The length error names 22 elements even though 21 are
// accepted.
TEST(VaultEntryJson, ArrayFormTakesTwentyOneOrTwentyTwoValues) {
  VaultEntry pdf = full_entry();
  pdf.id.reset();
  pdf.file_kind = "pdf";
  auto without_kind = parse_vault_entry_json(as_array(pdf, false));
  ASSERT_TRUE(without_kind) << without_kind.error();
  EXPECT_EQ(without_kind->file_kind, "markdown");

  auto short_form = json::Value::parse(as_array(pdf, false));
  // Dropping the last of the 21 values leaves 20.
  short_form.erase(short_form.size() - 1);
  EXPECT_EQ(parse_vault_entry_json(short_form.dump()).error(),
            "invalid length 20, expected struct VaultEntry with 22 elements at line 1 column " +
                std::to_string(short_form.dump().size()));

  auto long_form = json::Value::parse(as_array(pdf));
  long_form.push_back("extra");
  auto too_long = parse_vault_entry_json(long_form.dump());
  ASSERT_FALSE(too_long);
  EXPECT_TRUE(too_long.error().starts_with("trailing characters at line 1 column ")) << too_long.error();
}

// A minimal object of the required keys, with some keys replaced, removed
// (value "") or added (in order, after the others).
std::string object(std::initializer_list<std::pair<std::string_view, std::string_view>> changes) {
  // The eleven keys every object must have, each with a minimal value.
  std::vector<std::pair<std::string, std::string>> fields{
      {"path", R"("p")"},    {"filename", R"("f")"}, {"title", R"("t")"},     {"archived", "false"},
      {"fileSize", "1"},     {"snippet", R"("")"},   {"relationships", "{}"}, {"organized", "false"},
      {"favorite", "false"}, {"wordCount", "0"},     {"hasH1", "false"}};
  for (const auto& [key, value] : changes) {
    bool replaced = false;
    // A change whose key is already present replaces its value in place; a new key is appended
    // after the others, in call order.
    for (auto& field : fields) {
      if (field.first == key) {
        field.second = value;
        replaced = true;
      }
    }
    if (!replaced) fields.emplace_back(key, value);
  }
  std::string out = "{";
  for (const auto& [key, value] : fields) {
    // An empty value marks a removed key, so it is skipped. The comma goes before every kept field
    // but the first, since out holds only "{" until then.
    if (value.empty()) continue;
    if (out.size() > 1) out += ',';
    out += "\"" + key + "\":" + value;
  }
  return out + "}";
}

TEST(VaultEntryJson, MissingOptionalAndDefaultedKeysTakeTheirDefaults) {
  // With all optional keys absent, the result equals a default entry plus the four values set
  // above; fileKind is compared to default_file_kind() rather than to a literal.
  auto entry = parse_vault_entry_json(object({}));
  ASSERT_TRUE(entry) << entry.error();
  VaultEntry expected;
  expected.path = "p";
  expected.filename = "f";
  expected.title = "t";
  expected.file_size = 1;
  EXPECT_EQ(*entry, expected);
  EXPECT_EQ(entry->file_kind, default_file_kind());
}

// Each required key is removed once, on its own. The error names it in backticks, with the column
// equal to the text length, so it is reported at the closing brace.
TEST(VaultEntryJson, EveryRequiredKeyIsRequired) {
  for (std::string_view key : {"path", "filename", "title", "archived", "fileSize", "snippet", "relationships",
                               "organized", "favorite", "wordCount", "hasH1"}) {
    const auto text = object({{key, ""}});
    auto entry = parse_vault_entry_json(text);
    ASSERT_FALSE(entry) << key;
    EXPECT_EQ(entry.error(),
              "missing field `" + std::string(key) + "` at line 1 column " + std::to_string(text.size()));
  }
}

// Errors are compared by prefix because the column differs from case to case. Lists and maps
// refuse null, while id, status, icon, noteWidth and the times accept it. Numbers are
// range-checked for their types: wordCount up to 4294967295, fileSize from 0 to
// 18446744073709551615, and favoriteIndex within signed 64 bits. The times refuse any floating
// value, even 1.0, and 1e3 is reported as 1000.0. Unknown keys of any shape are ignored, and keys
// are case-sensitive, so "Title" counts as unknown. A repeated top-level key and a number, string
// or null root are refused.
TEST(VaultEntryJson, RefusesValuesOfTheWrongFormAndAcceptsTheRightOnes) {
  struct Case {
    std::string text;
    std::string_view error;  // without the position; empty when accepted
  };
  const Case cases[] = {
      {object({{"tags", "null"}}), "invalid type: unit value, expected a sequence"},
      {object({{"tags", R"(["a",1])"}}), "invalid type: integer `1`, expected a string"},
      {object({{"outgoingLinks", "null"}}), "invalid type: unit value, expected a sequence"},
      {object({{"id", "null"}}), ""},
      {object({{"id", "5"}}), "invalid type: integer `5`, expected a string"},
      {object({{"status", "null"}, {"icon", "null"}, {"noteWidth", "null"}}), ""},
      {object({{"archived", R"("true")"}}), "invalid type: string \"true\", expected a boolean"},
      {object({{"hasH1", "1"}}), "invalid type: integer `1`, expected a boolean"},
      {object({{"wordCount", "4294967295"}}), ""},
      {object({{"wordCount", "4294967296"}}), "invalid value: integer `4294967296`, expected u32"},
      {object({{"fileSize", "-1"}}), "invalid value: integer `-1`, expected u64"},
      {object({{"fileSize", "18446744073709551615"}}), ""},
      {object({{"modifiedAt", "1.0"}}), "invalid type: floating point `1.0`, expected u64"},
      {object({{"createdAt", "1e3"}}), "invalid type: floating point `1000.0`, expected u64"},
      {object({{"modifiedAt", "null"}, {"createdAt", "0"}}), ""},
      {object({{"favoriteIndex", "-3"}}), ""},
      {object({{"favoriteIndex", "9223372036854775808"}}),
       "invalid value: integer `9223372036854775808`, expected i64"},
      {object({{"relationships", R"({"a":["[[x]]"],"b":"y"})"}}), "invalid type: string \"y\", expected a sequence"},
      {object({{"relationships", "null"}}), "invalid type: unit value, expected a map"},
      {object({{"properties", R"({"a":{"b":[1,{"c":null}]},"d":"e"})"}}), ""},
      {object({{"properties", "[]"}}), "invalid type: sequence, expected a map"},
      {object({{"fileKind", "1"}}), "invalid type: integer `1`, expected a string"},
      {object({{"unknown", R"({"deep":[1,{"x":[]}]})"}, {"other", "[null]"}}), ""},
      {object({{"Title", "5"}}), ""},
      {R"({"title":"a","title":"b"})", "duplicate field `title`"},
      {"5", "invalid type: integer `5`, expected struct VaultEntry"},
      {R"("entry")", "invalid type: string \"entry\", expected struct VaultEntry"},
      {"null", "invalid type: unit value, expected struct VaultEntry"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto entry = parse_vault_entry_json(c.text);
    // An empty error marks a case that must be accepted.
    if (c.error.empty()) {
      EXPECT_TRUE(entry) << entry.error();
    } else {
      ASSERT_FALSE(entry);
      EXPECT_TRUE(entry.error().starts_with(std::string(c.error) + " at line 1 column ")) << entry.error();
    }
  }
}

// A repeated top-level field fails, but a repeated key inside relationships or properties is
// accepted, and the later value replaces the earlier one.
TEST(VaultEntryJson, RepeatedKeysInsideTheMapsKeepTheLaterValue) {
  auto entry = parse_vault_entry_json(
      object({{"relationships", R"({"a":["[[x]]"],"a":["[[y]]"]})"}, {"properties", R"({"k":1,"k":{"b":2,"a":1}})"}}));
  ASSERT_TRUE(entry) << entry.error();
  EXPECT_EQ(entry->relationships, (std::map<std::string, std::vector<std::string>>{{"a", {"[[y]]"}}}));
  ASSERT_EQ(entry->properties.count("k"), 1u);
  // Objects inside a property value are kept in ascending key order.
  EXPECT_EQ(entry->properties.at("k").dump(), R"({"a":1,"b":2})");
}

// Sorting reaches objects nested inside arrays at any depth, and the written entry then shows the
// same sorted order.
TEST(VaultEntryJson, ObjectsInsidePropertiesAreReadInKeyOrderAtEveryDepth) {
  auto entry = parse_vault_entry_json(
      object({{"properties", R"({"p":{"b":[{"d":1,"c":{"y":2,"x":3}}],"a":0},"q":[{"\u00e9":1,"z":2}]})"}}));
  ASSERT_TRUE(entry) << entry.error();
  EXPECT_EQ(entry->properties.at("p").dump(), R"({"a":0,"b":[{"c":{"x":3,"y":2},"d":1}]})");
  // Byte order: "z" (0x7A) before "\u00e9" (0xC3 0xA9).
  EXPECT_EQ(entry->properties.at("q").dump(), "[{\"z\":2,\"\xC3\xA9\":1}]");
  EXPECT_NE(written(*entry).find(R"("properties":{"p":{"a":0,"b":[{"c":{"x":3,"y":2},"d":1}]},"q":[{"z":2,)"),
            std::string::npos)
      << written(*entry);
}

// The list reader is all or nothing: the valid first entry is not returned, and the error is that
// of the refused second entry.
TEST(VaultEntryJson, AListWithOneRefusedEntryFailsWhole) {
  const std::string list = "[" + object({}) + "," + object({{"wordCount", "-1"}}) + "]";
  auto entries = parse_vault_entries_json(list);
  ASSERT_FALSE(entries);
  EXPECT_TRUE(entries.error().starts_with("invalid value: integer `-1`, expected u32")) << entries.error();
}

}  // namespace
}  // namespace brelto::vault
