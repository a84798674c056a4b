// The exact bytes of state.json and manifest.json, and what reading them
// back accepts and refuses.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_folder.hpp"
#include "sync/sync_records.hpp"

namespace brelto::sync::records_tests {
namespace {

namespace fs = std::filesystem;

// Leaves deleted_at empty, so the entry is live and the encoder writes no deleted_at member for
// it, as the expected bytes for "a.md" show.
ManifestEntry live(std::string hash, std::string device, std::uint64_t mtime) {
  return ManifestEntry{std::move(hash), std::move(device), mtime, std::nullopt};
}

// Paths are sorted by raw bytes, not by case or by path part: "B.md" (0x42) comes before "a.md"
// (0x61), and "a.md" comes before "a/b.md" because '.' (0x2E) sorts before '/' (0x2F).
TEST(SyncRecords, StateIsPrettyPrintedInByteOrderWithoutNewlineAtTheEnd) {
  SyncState state;
  state.device_id = "0f8fad5b-d9cb-469f-a165-70867728950e";
  state.files["a.md"] = live("h1", "d1", 5);
  state.files["B.md"] = ManifestEntry{"h2", "d2", 6, 7};
  state.files["a/b.md"] = live("h3", "d\"q\\\t\x01/é", 0);
  // The largest 64-bit value must come out digit for digit, so the integer is never rounded
  // through a double on the way.
  state.scanned_at_ms = 18446744073709551615ull;
  EXPECT_EQ(encode_sync_state(state),
            "{\n"
            "  \"device_id\": \"0f8fad5b-d9cb-469f-a165-70867728950e\",\n"
            "  \"files\": {\n"
            "    \"B.md\": {\n"
            "      \"hash\": \"h2\",\n"
            "      \"device\": \"d2\",\n"
            "      \"mtime\": 6,\n"
            "      \"deleted_at\": 7\n"
            "    },\n"
            "    \"a.md\": {\n"
            "      \"hash\": \"h1\",\n"
            "      \"device\": \"d1\",\n"
            "      \"mtime\": 5\n"
            "    },\n"
            "    \"a/b.md\": {\n"
            "      \"hash\": \"h3\",\n"
            "      \"device\": \"d\\\"q\\\\\\t\\u0001/é\",\n"
            "      \"mtime\": 0\n"
            "    }\n"
            "  },\n"
            "  \"scanned_at_ms\": 18446744073709551615\n"
            "}");
  // An empty files map stays on one line as {} rather than opening an indented block.
  EXPECT_EQ(encode_sync_state(SyncState{"id", {}, 0}),
            "{\n  \"device_id\": \"id\",\n  \"files\": {},\n  \"scanned_at_ms\": 0\n}");
}

// Same byte ordering as the state ("gone.md" before "notes/…"), but with no white space between
// tokens.
TEST(SyncRecords, ManifestIsCompact) {
  Manifest manifest;
  manifest.version = 7;
  manifest.files["notes/ü \"x\".md"] = live("h", "d", 1);
  manifest.files["gone.md"] = ManifestEntry{"h0", "d0", 9, 9};
  EXPECT_EQ(encode_manifest(manifest),
            "{\"version\":7,\"files\":{\"gone.md\":{\"hash\":\"h0\",\"device\":\"d0\",\"mtime\":9,\"deleted_at\":9},"
            "\"notes/ü \\\"x\\\".md\":{\"hash\":\"h\",\"device\":\"d\",\"mtime\":1}}}");
  // A default Manifest still writes version 0 and an empty files object; neither member is left
  // out.
  EXPECT_EQ(encode_manifest(Manifest{}), "{\"version\":0,\"files\":{}}");
}

TEST(SyncRecords, BothFilesReadBackWhatWasWritten) {
  // The round trip covers both a live entry and one with deleted_at set, so both encoders must
  // keep every field.
  SyncState state{"id", {{"x/y.md", live("h", "d", 3)}, {"z", ManifestEntry{"h", "d", 4, 4}}}, 99};
  EXPECT_EQ(parse_sync_state(encode_sync_state(state)).value(), state);
  // 255 is the largest version a u8 holds; 256 is refused in the cases below.
  Manifest manifest{255, state.files};
  EXPECT_EQ(parse_manifest(encode_manifest(manifest)).value(), manifest);
}

TEST(SyncRecords, DecodingAcceptsTheLenientForms) {
  // Any member order, unknown members skipped, null deleted_at, missing
  // scanned_at_ms, white space around, a repeated path keeping the later entry.
  const auto state = parse_sync_state(
      " \r\n\t{\"files\":{\"a\":{\"mtime\":1,\"extra\":[1,{\"x\":2}],\"device\":\"d\",\"hash\":\"h\",\"deleted_at\":null}},"
      "\"other\":true,\"device_id\":\"id\"} \n");
  ASSERT_TRUE(state) << state.error();
  // A missing scanned_at_ms reads as 0, and a null deleted_at compares equal to a live entry.
  EXPECT_EQ(*state, (SyncState{"id", {{"a", live("h", "d", 1)}}, 0}));

  // Repeating a path inside files is allowed and the later one wins, unlike a repeated field
  // inside one entry, which is refused below.
  const auto manifest = parse_manifest("{\"version\":7,\"files\":{\"a\":{\"hash\":\"1\",\"device\":\"d\",\"mtime\":1},"
                                       "\"a\":{\"hash\":\"2\",\"device\":\"d\",\"mtime\":2}}}");
  ASSERT_TRUE(manifest) << manifest.error();
  EXPECT_EQ(manifest->version, 7);
  EXPECT_EQ(manifest->files.at("a").hash, "2");
  // Encoding again shows that only one "a" entry is left.
  EXPECT_EQ(encode_manifest(*manifest), "{\"version\":7,\"files\":{\"a\":{\"hash\":\"2\",\"device\":\"d\",\"mtime\":2}}}");

  // The array forms, the trailing optional field left out.
  const auto from_arrays = parse_sync_state("[\"id\",{\"a\":[\"h\",\"d\",1]," "\"b\":[\"h\",\"d\",2,3]}]");
  ASSERT_TRUE(from_arrays) << from_arrays.error();
  EXPECT_EQ(*from_arrays, (SyncState{"id", {{"a", live("h", "d", 1)}, {"b", ManifestEntry{"h", "d", 2, 3}}}, 0}));
  // A manifest array is [version, files].
  EXPECT_TRUE(parse_manifest("[0,{}]"));
}

// Each case names the parser it feeds and, optionally, the start of the message that parser must
// give.
TEST(SyncRecords, DecodingRefusesWhatDoesNotFit) {
  struct Case {
    std::string bytes;
    std::string message_start;  // empty: any message
    bool manifest;
  };
  const std::vector<Case> cases = {
      {"{\"files\":{}}", "missing field `device_id`", false},
      {"{\"device_id\":\"x\"}", "missing field `files`", false},
      {"{\"files\":{}}", "missing field `version`", true},
      {"{\"version\":256,\"files\":{}}", "invalid value: integer `256`, expected u8", true},
      {"{\"version\":-1,\"files\":{}}", "invalid value: integer `-1`, expected u8", true},
      {"{\"version\":0,\"files\":{\"a\":{\"hash\":\"h\",\"hash\":\"h\",\"device\":\"d\",\"mtime\":1}}}",
       "duplicate field `hash`", true},
      {"{\"version\":0,\"files\":{\"a\":{\"hash\":\"h\",\"device\":\"d\",\"mtime\":1.5}}}", "", true},
      {"{\"version\":0,\"files\":{\"a\":{\"hash\":\"h\",\"device\":\"d\",\"mtime\":\"1\"}}}", "", true},
      {"{\"version\":0,\"files\":{\"a\":{\"hash\":\"h\",\"device\":\"d\",\"mtime\":1,\"deleted_at\":-2}}}", "", true},
      {"{\"version\":0,\"files\":{\"a\":{\"hash\":1,\"device\":\"d\",\"mtime\":1}}}", "", true},
      {"{\"version\":0,\"files\":[]}", "", true},
      {"{\"version\":0,\"files\":{}} x", "", true},
      {"not json", "", true},
      {"[1]", "invalid length 1, expected struct Manifest with 2 elements", true},
      {"[0,{},3]", "", true},
      {"[\"id\"]", "invalid length 1, expected struct SyncState with 3 elements", false},
      {"[\"id\",{\"a\":[\"h\",\"d\"]}]", "invalid length 2, expected struct ManifestEntry with 4 elements", false},
      {"[\"id\",{},0,1]", "", false},
      {"{\"device_id\":\"x\",\"files\":{},\"scanned_at_ms\":18446744073709551616}", "", false},
  };
  for (const auto& c : cases) {
    // Every case must fail, so error() is read from each result.
    const std::string error = c.manifest ? parse_manifest(c.bytes).error() : parse_sync_state(c.bytes).error();
    EXPECT_FALSE(error.empty()) << c.bytes;
    // An empty message_start makes the prefix empty, so only the non-empty check above applies.
    EXPECT_EQ(error.substr(0, c.message_start.size()), c.message_start) << c.bytes << " -> " << error;
  }
}

// The test never creates .brelto-sync itself, so write_sync_state must create the parent folder
// before writing.
TEST(SyncRecords, StateIsWrittenThroughItsTempFile) {
  test_support::TempFolder folder;
  const fs::path file = folder / ".brelto-sync" / "state.json";
  const SyncState first{"one", {{"a.md", live("h", "d", 1)}}, 5};
  ASSERT_TRUE(write_sync_state(file, first));
  EXPECT_EQ(test_support::read_text_file(file), encode_sync_state(first));
  // On success the temp file is renamed over the target, so nothing named state.json.tmp is left
  // behind.
  EXPECT_FALSE(fs::exists(folder / ".brelto-sync" / "state.json.tmp"));

  // A rename that cannot replace the target (a folder stands there) leaves
  // the new bytes in the temp file; the next good write replaces both.
  const fs::path blocked = folder / "blocked" / "state.json";
  // A folder that holds a child cannot be replaced by a rename, so the final step of the write is
  // forced to fail.
  fs::create_directories(blocked / "inside");
  const auto refused = write_sync_state(blocked, first);
  ASSERT_FALSE(refused);
  // The failed write still leaves the new bytes next to the target, under the name with ".tmp"
  // added.
  EXPECT_EQ(test_support::read_text_file(folder / "blocked" / "state.json.tmp"), encode_sync_state(first));

  const SyncState second{"two", {}, 6};
  ASSERT_TRUE(write_sync_state(file, second));
  // Reading the file back must give the second state, so the earlier contents are fully replaced.
  EXPECT_EQ(parse_sync_state(test_support::read_text_file(file)).value(), second);
}

}  // namespace
}  // namespace brelto::sync::records_tests
