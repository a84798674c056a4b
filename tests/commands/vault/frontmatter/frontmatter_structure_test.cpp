// The frontmatter commands on notes as people write them: block lists at
// the line start, nested maps, block scalars, a byte-order mark, loose
// fences, large numbers. The note on disk reads back with every other key
// as it was, and a call that changes nothing writes nothing.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontmatter_fixture.hpp"
#include "vault/parsing/frontmatter_reader.hpp"

namespace brelto::commands::testing {
namespace {

using brelto::vault::NoteFrontmatter;
using brelto::vault::read_note_frontmatter;
using brelto::vault::YamlValue;
using test_support::read_text_file;

// Returns 0 if stat fails. A matching inode shows the file was not replaced by a new one.
ino_t inode_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class FrontmatterStructure : public FrontmatterCommandTest {
 protected:
  void SetUp() override { register_both(); }

  Json update_args(const std::string& path, const std::string& key, Json value) {
    return {{"path", path}, {"key", key}, {"value", std::move(value)}};
  }
};

struct EditCase {
  std::string name;
  std::string note;
  std::string command;
  std::string key;
  Json value;  // for update_frontmatter
  std::string after;
};

TEST_F(FrontmatterStructure, EditsReplaceTheWholeEntryAndNothingElse) {
  // The UTF-8 byte-order mark.
  const std::string bom = "\xEF\xBB\xBF";
  // Rows: a block list at column 0 becomes a flow list; only the top-level "status" goes, not the
  // nested one; a "status:" line inside a block scalar is not a key; a flow list over two lines is
  // removed whole; with "k" written twice, the first is replaced and the second dropped; fence
  // blanks, the mark and CRLF endings are kept.
  const std::vector<EditCase> cases = {
      {"block list at the line start", "---\ntitle: T\ntags:\n- a\n- b\nstatus: x\n---\nBody\n", "update_frontmatter",
       "tags", Json::array({"c"}), "---\ntitle: T\ntags: [\"c\"]\nstatus: x\n---\nBody\n"},
      {"nested keys of the same name", "---\nmeta:\n  status: x\n  owner: y\nstatus: top\n---\n",
       "delete_frontmatter_property", "status", nullptr, "---\nmeta:\n  status: x\n  owner: y\n---\n"},
      {"a key line inside a block scalar", "---\nnotes: |\n  status: old\nstatus: real\n---\n", "update_frontmatter",
       "status", "new", "---\nnotes: |\n  status: old\nstatus: new\n---\n"},
      {"a multi-line flow list", "---\ntags: [a,\n  b]\nk: 1\n---\n", "delete_frontmatter_property", "tags", nullptr,
       "---\nk: 1\n---\n"},
      {"a key written twice", "---\nk: 1\nj: 2\nk: 3\n---\n", "update_frontmatter", "k", 4, "---\nk: 4\nj: 2\n---\n"},
      {"fence with trailing blanks", "--- \ntags: [a]\n---\nBody\n", "update_frontmatter", "k", true,
       "--- \ntags: [a]\nk: true\n---\nBody\n"},
      {"byte-order mark", bom + "---\r\ntags: [a]\r\n---\r\nBody\r\n", "update_frontmatter", "k", 1,
       bom + "---\r\ntags: [a]\r\nk: 1\r\n---\r\nBody\r\n"},
  };
  for (const auto& c : cases) {
    const std::string path = note("n.md", c.note);
    // Parsed before the edit so every other key can be compared afterwards.
    const NoteFrontmatter before = read_note_frontmatter(c.note);
    Json args = c.command == "update_frontmatter" ? update_args(path, c.key, c.value)
                                                  : Json{{"path", path}, {"key", c.key}};
    auto reply = run(c.command, args);
    ASSERT_TRUE(reply) << c.name << ": " << reply.error();
    EXPECT_EQ(read_text_file(path), c.after) << c.name;
    EXPECT_EQ(*reply, reply_text(c.after)) << c.name;
    // Every other key reads back as it was.
    const NoteFrontmatter after = read_note_frontmatter(read_text_file(path));
    ASSERT_TRUE(before.data && after.data && after.data->is_mapping()) << c.name;
    for (const auto& [key, value] : before.data->as_mapping()) {
      // The edited key itself is skipped; every other top-level key must be present and equal.
      if (key == c.key) continue;
      const YamlValue* kept = after.data->find(key);
      ASSERT_NE(kept, nullptr) << c.name << ": " << key;
      EXPECT_TRUE(*kept == value) << c.name << ": " << key;
    }
  }
}

TEST_F(FrontmatterStructure, RemovingAnAbsentKeyLeavesTheFileUntouched) {
  // Two notes with no top-level "k": an empty block, and one where "k" is only nested under
  // "meta".
  for (const std::string& text : {std::string("---\n---\n"), std::string("---\nmeta:\n  k: 1\n---\nBody\n")}) {
    const std::string path = note("absent.md", text);
    const ino_t before = inode_of(path);
    EXPECT_EQ(run("delete_frontmatter_property", Json{{"path", path}, {"key", "k"}}),
              Result<std::string>(reply_text(text)));
    EXPECT_EQ(run("update_frontmatter", update_args(path, "k", nullptr)), Result<std::string>(reply_text(text)));
    // Both calls reply with the text, yet the inode and the bytes are unchanged, so nothing was
    // written.
    EXPECT_EQ(inode_of(path), before) << text;
    EXPECT_EQ(read_text_file(path), text);
  }
}

TEST_F(FrontmatterStructure, LargeNumbersAreWrittenInFullAndReadBackTheSame) {
  struct NumberCase {
    double value;
    std::string line;
  };
  // Values at and past 2^63 and 2^64 are written as full integers, not in exponent form.
  const std::vector<NumberCase> cases = {
      {1e21, "k: 1000000000000000000000"},
      {-1e21, "k: -1000000000000000000000"},
      {9223372036854775808.0, "k: 9223372036854775808"},
      {18446744073709551616.0, "k: 18446744073709551616"},
      {1e300, ""},  // all 301 digits of the double
      {1.5, "k: 1.5"},
      {42, "k: 42"},
  };
  for (const auto& c : cases) {
    const std::string path = note("numbers.md", "---\n---\n");
    ASSERT_TRUE(run("update_frontmatter", update_args(path, "k", c.value)));
    const std::string text = read_text_file(path);
    if (c.line.empty()) {
      // No fraction: digits only, no exponent and no point.
      EXPECT_EQ(text.find_first_not_of("0123456789", 7), text.size() - 5) << text;
    } else {
      EXPECT_EQ(text, "---\n" + c.line + "\n---\n");
    }
    const NoteFrontmatter read = read_note_frontmatter(text);
    ASSERT_TRUE(read.data) << text;
    const YamlValue* found = read.data->find("k");
    ASSERT_NE(found, nullptr) << text;
    // The reader may give an integer or a float; either must equal the double written.
    const double back = found->kind() == YamlValue::Kind::integer ? static_cast<double>(found->as_integer())
                                                                 : found->as_float();
    EXPECT_EQ(back, c.value) << text;
  }
}

}  // namespace
}  // namespace brelto::commands::testing
