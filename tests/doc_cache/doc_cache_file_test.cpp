// The document cache file: its name, its exact bytes, and what the reader
// takes and refuses.

#include "doc_cache/doc_cache_file.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "doc_cache_fixture.hpp"

namespace brelto::doc_cache {
namespace {

namespace fs = std::filesystem;
using testing::DocCacheTest;
using test_support::write_text_file;
using namespace std::string_literals;

// The name is doc-cache- plus 16 hex digits, the first eight bytes of the digest, placed under the
// cache root the fixture set.
TEST_F(DocCacheTest, TheFileIsNamedAfterTheDigestOfTheVaultPathText) {
  // SHA-256("abc") begins ba7816bf8f01cfea.
  EXPECT_EQ(doc_cache_path("abc"), cache_dir_ / "doc-cache-ba7816bf8f01cfea.json");
  // Bytes that are not UTF-8 are digested as U+FFFD, like the text itself.
  EXPECT_EQ(doc_cache_path("a\xff"), doc_cache_path("a\xef\xbf\xbd"));
  // No normalisation: each spelling has its own file.
  const std::vector<fs::path> spellings = {"/v/vault", "/v/vault/", "/v/Vault", "/v//vault", " /v/vault"};
  // Each pair is compared once (j > i), so the five spellings must give five distinct names.
  for (std::size_t i = 0; i < spellings.size(); ++i) {
    for (std::size_t j = i + 1; j < spellings.size(); ++j) {
      EXPECT_NE(doc_cache_path(spellings[i]), doc_cache_path(spellings[j])) << spellings[i] << " " << spellings[j];
    }
  }
}

TEST(DocCacheFileText, IsCompactWithMembersInOrderAndMinimalEscapes) {
  DocCacheFile file = new_doc_cache_file("/vault \"q\"");
  // Entries are written in byte order of their keys, whatever the insertion order: B (0x42), then
  // b (0x62), then é, which starts with 0xC3.
  file.entries["b.md"] = {"doc", "schema", 7, R"({"a":[1,2]})", 1700000000123};
  file.entries["B.md"] = {"", "", 0, "", 0};
  file.entries["\xc3\xa9.md"] = {"\x01\x1f\x7f\b\f\n\r\t\\/", "\xe2\x9c\x93", 4294967295u, "\x00z"s, 18446744073709551615u};
  const std::string expected =
      R"({"magic":"BRLDOC01","version":1,"vault_path":"/vault \"q\"","entries":{)"
      R"("B.md":{"document":"","schema_key":"","parser_version":0,"json":"","last_hit":0},)"
      R"("b.md":{"document":"doc","schema_key":"schema","parser_version":7,"json":"{\"a\":[1,2]}","last_hit":1700000000123},)"
      "\"\xc3\xa9.md\":{\"document\":\"\\u0001\\u001f\x7f\\b\\f\\n\\r\\t\\\\/\",\"schema_key\":\"\xe2\x9c\x93\","
      R"("parser_version":4294967295,"json":"\u0000z","last_hit":18446744073709551615}}})";
  EXPECT_EQ(doc_cache_file_text(file), expected);
  DocCacheFile back;
  // Reading the written text back gives an equal record, so writer and reader agree on every
  // escape and on both extreme numbers.
  ASSERT_TRUE(parse_doc_cache_text(expected, back));
  EXPECT_EQ(back, file);
}

TEST(DocCacheFileText, AnEmptyRecord) {
  // A new record has no entries but still writes all four top-level members.
  EXPECT_EQ(doc_cache_file_text(new_doc_cache_file("/v")),
            R"({"magic":"BRLDOC01","version":1,"vault_path":"/v","entries":{}})");
}

// One entry "k" with the given members text, inside an otherwise valid file.
std::string file_with_entry(const std::string& members) {
  // The record around the entry is valid for vault /v, so only the entry members decide the
  // outcome.
  return R"({"magic":"BRLDOC01","version":1,"vault_path":"/v","entries":{"k":{)" + members + "}}}";
}

// All five members an entry requires, as the missing schema_key and missing last_hit cases show.
const std::string kEntry = R"("document":"d","schema_key":"s","parser_version":1,"json":"{}","last_hit":5)";

TEST_F(DocCacheTest, TheReaderIsLenientAboutOrderAndStrictAboutShape) {
  struct Case {
    std::string label;
    std::string text;
    bool readable;
  };
  // 200 nested lists, refused even inside a member the reader would otherwise skip.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  // Readable cases vary white space, member order, unknown members at any depth, and a missing or
  // empty vault_path. Unreadable ones break the magic, the version, a required member, a member's
  // type, a number's range or form (no sign, fraction or exponent), duplicate members, UTF-8, or
  // the text's end.
  const std::vector<Case> cases = {
      {"as written", file_with_entry(kEntry), true},
      {"white space around", " \n\t" + file_with_entry(kEntry) + " \r\n", true},
      {"members in another order",
       R"({"entries":{"k":{"last_hit":5,"json":"{}","parser_version":1,"schema_key":"s","document":"d"}},)"
       R"("vault_path":"/v","version":1,"magic":"BRLDOC01"})",
       true},
      {"unknown members", R"({"x":[1,{"y":null}],"magic":"BRLDOC01","version":1,"entries":{"k":{)" + kEntry +
                              R"(,"extra":{"z":true}}},"vault_path":"/v"})",
       true},
      {"vault_path missing", R"({"magic":"BRLDOC01","version":1,"entries":{}})", true},
      {"vault_path empty", R"({"magic":"BRLDOC01","version":1,"vault_path":"","entries":{}})", true},
      {"largest numbers",
       file_with_entry(R"("document":"d","schema_key":"s","parser_version":4294967295,"json":"{}",)"
                       R"("last_hit":18446744073709551615)"),
       true},
      {"vault_path of another vault", R"({"magic":"BRLDOC01","version":1,"vault_path":"/w","entries":{}})", false},
      {"vault_path null", R"({"magic":"BRLDOC01","version":1,"vault_path":null,"entries":{}})", false},
      {"magic missing", R"({"version":1,"vault_path":"/v","entries":{}})", false},
      {"version missing", R"({"magic":"BRLDOC01","vault_path":"/v","entries":{}})", false},
      {"entries missing", R"({"magic":"BRLDOC01","version":1,"vault_path":"/v"})", false},
      {"other magic", R"({"magic":"BRLDOC02","version":1,"vault_path":"/v","entries":{}})", false},
      {"magic longer", R"({"magic":"BRLDOC010","version":1,"vault_path":"/v","entries":{}})", false},
      {"version 2", R"({"magic":"BRLDOC01","version":2,"vault_path":"/v","entries":{}})", false},
      {"version 0", R"({"magic":"BRLDOC01","version":0,"vault_path":"/v","entries":{}})", false},
      {"version as text", R"({"magic":"BRLDOC01","version":"1","vault_path":"/v","entries":{}})", false},
      {"record twice a member", R"({"magic":"BRLDOC01","version":1,"version":1,"vault_path":"/v","entries":{}})",
       false},
      {"entry twice a member", file_with_entry(kEntry + R"(,"json":"{}")"), false},
      {"entries a list", R"({"magic":"BRLDOC01","version":1,"vault_path":"/v","entries":[]})", false},
      {"record as a list", R"(["BRLDOC01",1,"/v",{}])", false},
      {"entry as a list", R"({"magic":"BRLDOC01","version":1,"vault_path":"/v","entries":{"k":["d","s",1,"{}",5]}})",
       false},
      {"json nested", file_with_entry(R"("document":"d","schema_key":"s","parser_version":1,"json":{},"last_hit":5)"),
       false},
      {"document null",
       file_with_entry(R"("document":null,"schema_key":"s","parser_version":1,"json":"{}","last_hit":5)"), false},
      {"parser_version negative",
       file_with_entry(R"("document":"d","schema_key":"s","parser_version":-1,"json":"{}","last_hit":5)"), false},
      {"parser_version fraction",
       file_with_entry(R"("document":"d","schema_key":"s","parser_version":1.5,"json":"{}","last_hit":5)"), false},
      {"parser_version exponent",
       file_with_entry(R"("document":"d","schema_key":"s","parser_version":1e0,"json":"{}","last_hit":5)"), false},
      {"parser_version too large",
       file_with_entry(R"("document":"d","schema_key":"s","parser_version":4294967296,"json":"{}","last_hit":5)"),
       false},
      {"last_hit too large",
       file_with_entry(R"("document":"d","schema_key":"s","parser_version":1,"json":"{}",)"
                       R"("last_hit":18446744073709551616)"),
       false},
      {"last_hit minus zero",
       file_with_entry(R"("document":"d","schema_key":"s","parser_version":1,"json":"{}","last_hit":-0)"), false},
      {"schema_key missing", file_with_entry(R"("document":"d","parser_version":1,"json":"{}","last_hit":5)"), false},
      {"last_hit missing", file_with_entry(R"("document":"d","schema_key":"s","parser_version":1,"json":"{}")"),
       false},
      {"trailing characters", file_with_entry(kEntry) + "x", false},
      {"two objects", file_with_entry(kEntry) + "{}", false},
      {"not UTF-8", file_with_entry(R"("document":"d)" "\xff" R"(","schema_key":"s","parser_version":1,)"
                                    R"("json":"{}","last_hit":5)"),
       false},
      {"lone surrogate", file_with_entry(R"("document":"\ud800","schema_key":"s","parser_version":1,)"
                                         R"("json":"{}","last_hit":5)"),
       false},
      {"truncated", file_with_entry(kEntry).substr(0, 40), false},
      {"empty file", "", false},
      {"null", "null", false},
      {"nested too deep", R"({"deep":)" + deep + R"(,"magic":"BRLDOC01","version":1,"entries":{}})", false},
  };
  const fs::path file = tmp_ / "cache.json";
  for (const auto& c : cases) {
    write_text_file(file, c.text);
    // Every case is read as vault /v; a readable file must yield what parse_doc_cache_text gives,
    // and an unreadable one must yield the empty record.
    const DocCacheFile read = read_doc_cache("/v", file);
    // Whatever the file held, the result carries the requested path, the magic and version 1.
    EXPECT_EQ(read.vault_path, "/v") << c.label;
    EXPECT_EQ(read.magic, "BRLDOC01") << c.label;
    EXPECT_EQ(read.version, 1u) << c.label;
    if (c.readable) {
      DocCacheFile parsed;
      ASSERT_TRUE(parse_doc_cache_text(c.text, parsed)) << c.label;
      // The parsed vault_path is set to /v before comparing, since a missing or empty one is read
      // as the requested path.
      parsed.vault_path = "/v";
      EXPECT_EQ(read, parsed) << c.label;
    } else {
      // Refusal is all or nothing: no entry of an unreadable file survives.
      EXPECT_EQ(read, new_doc_cache_file("/v")) << c.label;
    }
  }
}

TEST_F(DocCacheTest, ARepeatedDocumentKeyKeepsTheLaterEntry) {
  const fs::path file = tmp_ / "cache.json";
  // Duplicate members make a record or an entry unreadable, yet a key repeated inside entries is
  // read with the later value winning; this file also lacks vault_path.
  write_text_file(file, R"({"magic":"BRLDOC01","version":1,"entries":{"k":{)" + kEntry +
                            R"(},"k":{"document":"later","schema_key":"s","parser_version":2,"json":"[]","last_hit":9}}})");
  const DocCacheFile read = read_doc_cache("/any", file);
  ASSERT_EQ(read.entries.size(), 1u);
  EXPECT_EQ(read.entries.at("k"), (CacheEntry{"later", "s", 2, "[]", 9}));
  // With no vault_path in the file, the requested one, here /any, is taken.
  EXPECT_EQ(read.vault_path, "/any");
}

TEST_F(DocCacheTest, AFileThatCannotBeReadIsTheEmptyRecord) {
  fs::create_directories(tmp_ / "folder.json");
  // A folder in the file's place and a missing file both give the empty record rather than an
  // error.
  EXPECT_EQ(read_doc_cache("/v", tmp_ / "folder.json"), new_doc_cache_file("/v"));
  EXPECT_EQ(read_doc_cache("/v", tmp_ / "missing.json"), new_doc_cache_file("/v"));
}

}  // namespace
}  // namespace brelto::doc_cache
