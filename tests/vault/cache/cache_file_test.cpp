// The note cache file: its exact bytes, the reader's leniency, the
// fingerprint and the freshness test.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cache_test_support.hpp"
#include "vault/cache/cache_read.hpp"
#include "vault/cache/cache_write.hpp"
#include "vault/cache/vault_cache_path.hpp"

namespace brelto::vault::cache {
namespace {

namespace fs = std::filesystem;
using testing::CacheSandbox;
using vault::VaultEntry;

// The exact compact serialization of entry_a(), with members in fixed order and every unset field
// shown with its default.
constexpr std::string_view entry_a_json =
    R"({"path":"/v/a.md","filename":"a.md","title":"A","tags":[],"status":null,"archived":false,)"
    R"("modifiedAt":10,"createdAt":null,"fileSize":3,"snippet":"","relationships":{},"icon":null,)"
    R"("noteWidth":null,"organized":false,"favorite":false,"favoriteIndex":null,"wordCount":0,)"
    R"("outgoingLinks":[],"properties":{},"hasH1":false,"fileKind":"markdown"})";

// Only these fields are set. All others keep the defaults that appear in entry_a_json.
VaultEntry entry_a() {
  VaultEntry entry;
  entry.path = "/v/a.md";
  entry.filename = "a.md";
  entry.title = "A";
  entry.modified_at = 10;
  entry.file_size = 3;
  return entry;
}

TEST(CacheFileFormat, CompactMembersInOrderAndStampsInByteOrder) {
  VaultCache cache;
  cache.version = current_cache_version;
  cache.vault_path = "/v";
  cache.entries = {entry_a()};
  cache.stamps["b.md"] = FileStamp{7, 18446744073709551615ULL};
  cache.stamps["B.md"] = FileStamp{1, 2};
  cache.stamps["a.md"] = FileStamp{3, 1700000000123456789ULL};
  cache.stamps["\xc3\xa9.md"] = FileStamp{0, 0};
  // Stamps come out in byte order: "B.md" (0x42) precedes "a.md" and "b.md", and the UTF-8 lead
  // byte 0xc3 of é sorts after all ASCII. The maximum u64 mtime is written exactly.
  EXPECT_EQ(serialize_vault_cache(cache),
            std::string(R"({"version":15,"vault_path":"/v","entries":[)") + std::string(entry_a_json) +
                R"(],"stamps":{"B.md":{"size":1,"mtime_nanos":2},"a.md":{"size":3,"mtime_nanos":1700000000123456789},)"
                R"("b.md":{"size":7,"mtime_nanos":18446744073709551615},"é.md":{"size":0,"mtime_nanos":0}}})");
}

TEST(CacheFileFormat, EmptyListsAndMaps) {
  VaultCache cache;
  cache.version = current_cache_version;
  cache.vault_path = "C:\\Notes";
  // The backslash is escaped in the JSON string. Empty entries and stamps are still written out.
  EXPECT_EQ(serialize_vault_cache(cache), R"({"version":15,"vault_path":"C:\\Notes","entries":[],"stamps":{}})");
}

// name becomes the generated test name suffix, so it uses only identifier characters.
struct ReadCase {
  const char* name;
  std::string text;
  bool ok;
};

std::string with_entry(std::string_view before, std::string_view after = "") {
  return std::string(before) + std::string(entry_a_json) + std::string(after);
}

class CacheFileReader : public ::testing::TestWithParam<ReadCase> {};

TEST_P(CacheFileReader, AcceptsOrRefuses) {
  const ReadCase& c = GetParam();
  auto parsed = parse_vault_cache(c.text);
  // The parser's error text is printed when a case that should pass fails.
  EXPECT_EQ(parsed.has_value(), c.ok) << c.text << "\n" << (parsed ? "" : parsed.error());
}

INSTANTIATE_TEST_SUITE_P(
    Leniency, CacheFileReader,
    ::testing::Values(
        ReadCase{"minimal", R"({"entries":[]})", true},
        ReadCase{"white_space_everywhere", " \t\r\n{ \"version\" : 15 ,\n\"entries\" : [ ] , \"stamps\" : { } }\n ", true},
        ReadCase{"any_member_order", R"({"stamps":{},"entries":[],"vault_path":"/v","version":15})", true},
        ReadCase{"unknown_object_member", R"({"entries":[],"extra":{"a":[1,{"b":null}]}})", true},
        ReadCase{"unknown_scalar_members", R"({"x":null,"entries":[],"y":-1.5e3,"z":"s"})", true},
        ReadCase{"entries_twice", R"({"entries":[],"entries":[]})", false},
        ReadCase{"version_twice", R"({"version":15,"entries":[],"version":15})", false},
        ReadCase{"trailing_text", R"({"entries":[]}x)", false},
        ReadCase{"second_object", R"({"entries":[]} {})", false},
        ReadCase{"entries_missing", R"({"version":15,"stamps":{}})", false},
        ReadCase{"empty_file", "", false},
        ReadCase{"white_space_only", " \n\t ", false},
        ReadCase{"stamp_members_any_order", R"({"entries":[],"stamps":{"a.md":{"mtime_nanos":2,"size":1}}})", true},
        ReadCase{"stamp_size_missing", R"({"entries":[],"stamps":{"a.md":{"mtime_nanos":2}}})", false},
        ReadCase{"stamp_mtime_missing", R"({"entries":[],"stamps":{"a.md":{"size":2}}})", false},
        ReadCase{"stamp_size_negative", R"({"entries":[],"stamps":{"a.md":{"size":-1,"mtime_nanos":2}}})", false},
        ReadCase{"stamp_mtime_fraction", R"({"entries":[],"stamps":{"a.md":{"size":1,"mtime_nanos":2.5}}})", false},
        ReadCase{"stamp_mtime_exponent", R"({"entries":[],"stamps":{"a.md":{"size":1,"mtime_nanos":1e3}}})", false},
        ReadCase{"stamp_size_string", R"({"entries":[],"stamps":{"a.md":{"size":"1","mtime_nanos":2}}})", false},
        ReadCase{"stamp_size_max_u64",
                 R"({"entries":[],"stamps":{"a.md":{"size":18446744073709551615,"mtime_nanos":0}}})", true},
        ReadCase{"stamp_size_beyond_u64",
                 R"({"entries":[],"stamps":{"a.md":{"size":18446744073709551616,"mtime_nanos":0}}})", false},
        ReadCase{"version_beyond_u32", R"({"version":4294967296,"entries":[]})", false},
        ReadCase{"version_negative", R"({"version":-15,"entries":[]})", false},
        ReadCase{"entry_read", with_entry(R"({"entries":[)", "]}"), true},
        ReadCase{"entry_without_path", R"({"entries":[{"filename":"a.md"}]})", false},
        ReadCase{"entries_not_a_list", R"({"entries":{}})", false},
        ReadCase{"stamps_not_a_map", R"({"entries":[],"stamps":[]})", false}),
    [](const ::testing::TestParamInfo<ReadCase>& param_info) { return std::string(param_info.param.name); });

// An absent version reads as 1, which the freshness test treats as stale.
TEST(CacheFileReader, DefaultsForMissingMembers) {
  auto parsed = parse_vault_cache(R"({"entries":[]})");
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->version, 1u);
  EXPECT_EQ(parsed->vault_path, "");
  EXPECT_TRUE(parsed->stamps.empty());
}

// Unlike a repeated top-level member, which is refused, a repeated stamp key keeps its later
// value.
TEST(CacheFileReader, RepeatedStampKeyKeepsTheLaterValue) {
  auto parsed = parse_vault_cache(
      R"({"entries":[],"stamps":{"a.md":{"size":1,"mtime_nanos":1},"b.md":{"size":5,"mtime_nanos":5},"a.md":{"size":2,"mtime_nanos":3}}})");
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->stamps, (StampMap{{"a.md", {2, 3}}, {"b.md", {5, 5}}}));
}

// The first member is the byte count. The second is fixed per input, so any change to the hashing
// shows up here.
TEST(CacheFingerprint, LengthAndHashOfTheLengthPrefixedBytes) {
  EXPECT_EQ(cache_fingerprint(""), (CacheFingerprint{0, 0xbd60acb658c79e45ULL}));
  EXPECT_EQ(cache_fingerprint("{}"), (CacheFingerprint{2, 0x557a7b12513fca99ULL}));
  EXPECT_EQ(cache_fingerprint("hello"), (CacheFingerprint{5, 0x875d2e6a522e4e9cULL}));
}

TEST(ReadVaultCache, OutcomesOfEachFileState) {
  CacheSandbox sandbox;
  const fs::path file = vault_cache_path(sandbox.vault());
  EXPECT_EQ(read_vault_cache(sandbox.vault()).kind, CacheReadOutcome::Kind::Missing);

  test_support::write_text_file(file, "{\"entries\":[]} trailing");
  CacheReadOutcome bad = read_vault_cache(sandbox.vault());
  EXPECT_EQ(bad.kind, CacheReadOutcome::Kind::ParseFailed);
  // The parse message names the file and the position of the error.
  EXPECT_TRUE(bad.message.starts_with("Failed to parse cache " + file.string() + ": trailing characters at line 1"))
      << bad.message;

  fs::remove(file);
  // A folder where the file should be makes the read fail rather than count as missing.
  fs::create_directories(file);
  CacheReadOutcome unreadable = read_vault_cache(sandbox.vault());
  EXPECT_EQ(unreadable.kind, CacheReadOutcome::Kind::ReadFailed);
  EXPECT_EQ(unreadable.message, "Failed to read cache " + file.string() + ": Is a directory");
  EXPECT_FALSE(read_cache_bytes(file));
  // A missing file reads as success holding no bytes, which is distinct from the error returned
  // for the folder above.
  auto none = read_cache_bytes(sandbox.root() / "none.json");
  ASSERT_TRUE(none) << none.error();
  EXPECT_FALSE(none->has_value());
}

TEST(ReadVaultCache, WrittenRecordReadsBackWithTheFingerprintOfItsBytes) {
  CacheSandbox sandbox;
  VaultEntry entry = entry_a();
  entry.path = (sandbox.vault() / "a.md").string();
  entry.tags = {"x", "y"};
  entry.properties["rating"] = 5;
  StampMap stamps{{"a.md", {3, 1700000000123456789ULL}}};
  write_vault_cache(sandbox.vault(), {entry}, stamps, std::nullopt);

  CacheReadOutcome read = read_vault_cache(sandbox.vault());
  ASSERT_EQ(read.kind, CacheReadOutcome::Kind::Loaded) << read.message;
  EXPECT_EQ(read.cache.version, 15u);
  EXPECT_EQ(read.cache.vault_path, sandbox.vault().string());
  EXPECT_EQ(read.cache.entries, std::vector<VaultEntry>{entry});
  EXPECT_EQ(read.cache.stamps, stamps);
  // The fingerprint covers the exact bytes on disk, not a re-serialization.
  EXPECT_EQ(read.fingerprint, cache_fingerprint(test_support::read_text_file(vault_cache_path(sandbox.vault()))));
}

struct FreshnessCase {
  std::uint32_t version;
  const char* recorded;
  const char* vault;
  bool stale;
};

// An empty recorded path matches any vault. Separators, trailing slashes and a /private prefix are
// normalized away, but letter case is not. Any version other than 15 is stale, whether older or
// newer.
TEST(VaultCacheIsStale, VersionAndRecordedVaultPath) {
  const FreshnessCase cases[] = {
      {15, "", "/any/vault", false},
      {15, "/v", "/v", false},
      {15, "C:\\Notes\\", "C:/Notes", false},
      {15, "/private/tmp/v", "/tmp/v/", false},
      {15, "c:\\notes", "C:\\Notes", true},
      {15, "/other", "/v", true},
      {14, "", "/v", true},
      {14, "/v", "/v", true},
      {1, "", "/v", true},
      {16, "/v", "/v", true},
  };
  for (const auto& c : cases) {
    VaultCache cache;
    cache.version = c.version;
    cache.vault_path = c.recorded;
    EXPECT_EQ(vault_cache_is_stale(cache, c.vault), c.stale) << c.version << " " << c.recorded << " " << c.vault;
  }
}

}  // namespace
}  // namespace brelto::vault::cache
