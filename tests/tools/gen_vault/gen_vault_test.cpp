// The generator end to end: a small vault written to a real temp folder.

#include <gtest/gtest.h>
#include <yaml.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/digest.hpp"
#include "base/text.hpp"
#include "gen_vault/generator.hpp"
#include "support/temp_folder.hpp"

namespace brelto::gen_vault {
namespace {

namespace fs = std::filesystem;
using test_support::read_text_file;
using test_support::TempFolder;

// One file as read back from disk: its raw bytes and its last-write time in whole seconds from the
// epoch.
struct VaultFile {
  std::string bytes;
  std::int64_t modified = 0;
};

// Every regular file of the vault by its relative path.
std::map<std::string, VaultFile> read_vault(const fs::path& root) {
  std::map<std::string, VaultFile> files;
  // The map is keyed by the generic path with '/' as separator, and it is sorted, so callers see
  // the files in the same order whatever order the directory walk takes.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    // duration_cast truncates toward zero, so a time half a second before the epoch becomes 0,
    // while one more than a second before it stays negative.
    const auto time = std::chrono::file_clock::to_sys(entry.last_write_time());
    files[fs::relative(entry.path(), root).generic_string()] =
        VaultFile{read_text_file(entry.path()),
                  std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count()};
  }
  return files;
}

// Paths, contents and last-write times of every file, in one digest.
std::string vault_digest(const fs::path& root) {
  std::string manifest;
  for (const auto& [path, file] : read_vault(root)) {
    // NUL bytes separate the path, the content hash and the time, so two different files cannot
    // give the same line; the time is included, so the same seed must also reproduce the
    // last-write times.
    manifest += path + '\0' + sha256_hex(file.bytes) + '\0' + std::to_string(file.modified) + '\n';
  }
  return sha256_hex(manifest);
}

Result<GenerateSummary> generate(const fs::path& out, std::uint64_t seed) {
  // Every vault in these tests is Small; only the seed and the folder vary.
  return generate_vault(GenerateOptions{VaultSize::Small, seed, out});
}

bool in_dot_folder(const std::string& path) {
  // True when the first path component, or any later one, starts with a dot, so dot files at the
  // top level count as well.
  return path.starts_with('.') || path.find("/.") != std::string::npos;
}

TEST(GenVault, TheSameSeedWritesTheSameVaultAndAnotherSeedAnotherOne) {
  TempFolder temp("gen-vault");
  ASSERT_TRUE(generate(temp / "first", 7));
  ASSERT_TRUE(generate(temp / "second", 7));
  ASSERT_TRUE(generate(temp / "other", 8));

  const std::string first = vault_digest(temp / "first");
  EXPECT_EQ(first, vault_digest(temp / "second"));
  EXPECT_NE(first, vault_digest(temp / "other"));
}

TEST(GenVault, RefusesAFolderThatIsNotEmptyAndWritesNothingIntoIt) {
  TempFolder temp("gen-vault");
  test_support::write_text_file(temp / "vault" / "mine.md", "keep me");

  const auto result = generate(temp / "vault", 1);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "gen_vault: " + (temp / "vault").string() + " is not empty");
  // Only the file put there before the call remains.
  EXPECT_EQ(read_vault(temp / "vault").size(), 1u);
}

// The vault is generated once for the whole suite with seed 42 and read into files_; the tests
// only read this shared state, which TearDownTestSuite frees along with the folder.
class GenVaultSmall : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    temp_ = new TempFolder("gen-vault");
    auto generated = generate(temp_->path(), 42);
    ASSERT_TRUE(generated) << generated.error();
    summary_ = *generated;
    files_ = new std::map<std::string, VaultFile>(read_vault(temp_->path()));
  }
  static void TearDownTestSuite() {
    delete files_;
    delete temp_;
  }

  // Counts the entries the predicate accepts, giving it each relative path and file.
  static std::size_t count_files(const std::function<bool(const std::string&, const VaultFile&)>& test) {
    return static_cast<std::size_t>(std::count_if(
        files_->begin(), files_->end(), [&](const auto& item) { return test(item.first, item.second); }));
  }

  // Only .md files count, and the text is matched against their raw bytes.
  static std::size_t count_notes_holding(std::string_view text) {
    return count_files([&](const std::string& path, const VaultFile& file) {
      return path.ends_with(".md") && file.bytes.find(text) != std::string::npos;
    });
  }

  static inline TempFolder* temp_ = nullptr;
  static inline GenerateSummary summary_{};
  static inline std::map<std::string, VaultFile>* files_ = nullptr;
};

TEST_F(GenVaultSmall, HasAboutTwoHundredNotesInFoldersSevenDeep) {
  // Notes here leave out dot folders and dot files, and the extension match is case-sensitive, so
  // the summary's count has to follow the same rule to be equal.
  const std::size_t notes = count_files([](const std::string& path, const VaultFile&) {
    return path.ends_with(".md") && !in_dot_folder(path) &&
           !fs::path(path).filename().string().starts_with('.');
  });
  EXPECT_EQ(summary_.markdown_files, notes);
  EXPECT_GE(notes, 180u);
  EXPECT_LE(notes, 230u);
  EXPECT_EQ(summary_.max_depth, 7u);
  EXPECT_GE(summary_.folders, 16u);
  EXPECT_GT(summary_.attachments, 0u);
}

// What the tests and benchmarks of the note readers count on finding.
TEST_F(GenVaultSmall, HoldsTheTextsAndFilesThatReadersMustCopeWith) {
  const struct {
    const char* what;
    std::function<bool(const std::string&, const VaultFile&)> test;
  } kCases[] = {
      {"an empty note",
       [](const auto& path, const auto& file) { return path.ends_with(".md") && file.bytes.empty(); }},
      {"a note with CRLF lines",
       [](const auto& path, const auto& file) {
         return path.ends_with(".md") && file.bytes.find("\r\n") != std::string::npos;
       }},
      {"a note of invalid UTF-8",
       [](const auto& path, const auto& file) {
         return path.ends_with(".md") && !is_valid_utf8(file.bytes);
       }},
      {"a note of more than 1 MB",
       [](const auto& path, const auto& file) {
         return path.ends_with(".md") && file.bytes.size() > 1'000'000;
       }},
      {"a note past the 64 KiB of the light reader, outside the huge ones",
       [](const auto& path, const auto& file) {
         // Notes under Resources/Huge are left out, so some other note must also pass 65536 bytes.
         return path.ends_with(".md") && !path.starts_with("Resources/Huge") && file.bytes.size() > 65536;
       }},
      {"a note without frontmatter",
       [](const auto& path, const auto& file) {
         // An empty note does not count here; only a non-empty note that does not start with ---
         // does.
         return path.ends_with(".md") && !file.bytes.empty() && !file.bytes.starts_with("---");
       }},
      {"a frontmatter block that is never closed",
       [](const auto&, const auto& file) {
         // The search for a closing --- starts at the newline that ends the opening line, so only
         // a later line counts as the close.
         return file.bytes.starts_with("---\n") && file.bytes.find("\n---", 3) == std::string::npos;
       }},
      {"a note inside a dot folder",
       [](const auto& path, const auto&) { return in_dot_folder(path) && path.ends_with(".md"); }},
      {"a dot file",
       [](const auto& path, const auto&) { return fs::path(path).filename().string().starts_with('.'); }},
      {"a PNG picture",
       [](const auto& path, const auto& file) {
         return path.ends_with(".png") && file.bytes.starts_with("\x89PNG\r\n\x1a\n");
       }},
      {"a PDF file",
       [](const auto& path, const auto& file) {
         return path.ends_with(".pdf") && file.bytes.starts_with("%PDF-");
       }},
      {"a text file beside the notes",
       [](const auto& path, const auto&) { return path.ends_with(".csv") || path.ends_with(".txt"); }},
      {"Markdown not named .md",
       [](const auto& path, const auto&) { return path.ends_with(".MD") || path.ends_with(".markdown"); }},
      {"a note written before 1970",
       [](const auto& path, const auto& file) { return path.ends_with(".md") && file.modified < 0; }},
  };
  for (const auto& c : kCases) {
    EXPECT_GT(count_files(c.test), 0u) << c.what;
  }
}

TEST_F(GenVaultSmall, NotesCarryTheFrontmatterKeysAndTheTextOfRealVaults) {
  // Both the flow form and the block form of tags must occur; "\"[[" is a wiki link inside a
  // quoted value, and "\n  client: " is a key indented under another key.
  const char* kTexts[] = {
      "\n_title: ",
      "\n_id: ",
      "\n_date: ",
      "\n_modified: ",
      "\ntags: [",
      "\ntags:\n  - ",
      "\nstatus: ",
      "\n_icon: ",
      "\n_archived: ",
      "\n_organized: true",
      "\n_favorite_index: ",
      "\n_width: ",
      "\"[[",
      "\n  client: ",
      "# ",
      "## ",
      "```",
      "[[",
      "![[",
      "- [ ] ",
      "\n| ",
      "我们",          // Chinese
      "プロジェクト",  // Japanese
      "σημείωση",      // Greek
      "İstanbul",      // Turkish dotted capital I
      "ı",             // Turkish dotless i
      "🚀",
  };
  for (const char* text : kTexts) {
    EXPECT_GT(count_notes_holding(text), 0u) << "no note holds " << text;
  }
}

// The frontmatter block of a note, CRLF lines turned into LF; nothing when
// the note has no closed block.
std::optional<std::string> frontmatter_block(std::string text) {
  std::string lf;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a CR followed by LF is dropped, and a lone CR is kept.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lf += text[i];
  }
  if (!lf.starts_with("---\n")) return std::nullopt;
  // The search starts at 3, so a block closed right after its opening line, "---\n---\n", is still
  // found and comes back empty.
  const auto end = lf.find("\n---\n", 3);
  if (end == std::string::npos) return std::nullopt;
  // Example: for "---\na: 1\n---\n", end is 8, and substr(4, 5) gives "a: 1\n", the block with its
  // last newline.
  return lf.substr(4, end - 3);
}

bool parses_as_yaml(const std::string& block) {
  yaml_parser_t parser;
  // Every event taken from the parser is deleted, and the parser itself is deleted on both the
  // error path and the end path.
  yaml_parser_initialize(&parser);
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(block.data()), block.size());
  bool ok = true;
  // Parsing stops at the first error or at the end of the stream, so a block is valid only when
  // every event up to the end parses.
  for (bool done = false; !done;) {
    yaml_event_t event;
    if (!yaml_parser_parse(&parser, &event)) {
      ok = false;
      break;
    }
    done = event.type == YAML_STREAM_END_EVENT;
    yaml_event_delete(&event);
  }
  yaml_parser_delete(&parser);
  return ok;
}

// Ordinary notes are valid YAML unless they were given one of the broken
// lines on purpose, so the line scanner is exercised only where meant.
TEST_F(GenVaultSmall, OrdinaryFrontmatterIsValidYamlExceptWhereBrokenOnPurpose) {
  // Each of these lines breaks YAML: a second ": " in a plain value, an unclosed flow sequence,
  // and an unterminated quote.
  const char* kBrokenLines[] = {"\nsummary: Agenda: budget", "\ntopics: [planning, review\n",
                                "\nquote: \"unterminated"};
  std::size_t checked = 0;
  for (const auto& [path, file] : *files_) {
    // The awkward notes sit in the vault folder itself and in Resources.
    if (!path.ends_with(".md") || path.find('/') == std::string::npos || in_dot_folder(path)) continue;
    const auto block = frontmatter_block(file.bytes);
    if (!block) continue;
    const bool broken = std::any_of(std::begin(kBrokenLines), std::end(kBrokenLines), [&](const char* line) {
      // A newline goes in front of the block, so a broken line that is the block's first line
      // still matches the leading newline of the patterns.
      return ("\n" + *block).find(line) != std::string::npos;
    });
    // A block must parse exactly when it holds none of the broken lines.
    EXPECT_EQ(parses_as_yaml(*block), !broken) << path;
    ++checked;
  }
  // More than 100 notes must be checked, so the loop cannot pass by skipping nearly everything.
  EXPECT_GT(checked, 100u);
}

}  // namespace
}  // namespace brelto::gen_vault
