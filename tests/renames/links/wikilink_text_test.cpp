// The link rewrite on one text: the cases that name a note by an old name
// and the ones that only look alike, then the hand-written matcher checked
// against PCRE2 running the same pattern on generated texts.

#include <gtest/gtest.h>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "renames/wikilink_rewrite.hpp"

namespace brelto::renames {
namespace {

using Names = std::vector<std::string>;

struct TextCase {
  const char* what;
  std::string text;
  Names names;
  std::string new_key;
  std::optional<std::string> expected;  // none: no link matched
};

TEST(WikilinkTextRewrite, RewritesExactlyTheLinksThatNameTheNote) {
  const Names old_name = {"Old Name", "old_name"};
  const std::vector<TextCase> cases = {
      {"title, key and alias", "[[Old Name]], [[old_name]] and [[Old Name|see here]]", old_name, "new_name",
       "[[new_name]], [[new_name]] and [[new_name|see here]]"},
      {"other letter case", "[[old name]] [[OLD_NAME]]", old_name, "new_name", std::nullopt},
      {"heading anchor", "[[Old Name#Intro]]", old_name, "new_name", std::nullopt},
      {"block anchor", "[[old_name#^abc]]", old_name, "new_name", std::nullopt},
      {"extension added", "[[old_name.md]]", old_name, "new_name", std::nullopt},
      {"longer name", "[[old_names]] [[Old Names|x]]", old_name, "new_name", std::nullopt},
      {"single brackets", "[old_name] [[old_name] [old_name]]", old_name, "new_name", std::nullopt},
      {"mixed", "see [[old name]] then [[old_name|it]].", old_name, "n", "see [[old name]] then [[n|it]]."},
      {"a folder key, slashes kept", "[[ideas]] and [[ideas|my ideas]]", {"Ideas", "ideas"}, "archive/ideas",
       "[[archive/ideas]] and [[archive/ideas|my ideas]]"},
      {"path key", "[[projects/plan]] [[plan]] [[Plan]]", {"Plan", "projects/plan", "plan"}, "done/plan",
       "[[done/plan]] [[done/plan]] [[done/plan]]"},
      // At one place the first name that makes a whole link wins; a name that
      // is only a prefix there does not stop a later one.
      {"prefix name first", "[[Plan B]] [[Plan]]", {"Plan", "Plan B"}, "X", "[[X]] [[X]]"},
      {"prefix name second", "[[Plan B]] [[Plan]]", {"Plan B", "Plan"}, "X", "[[X]] [[X]]"},
      {"earlier name with alias", "[[a|b]]", {"a", "a|b"}, "X", "[[X|b]]"},
      {"later name whole", "[[a|b]]", {"a|b", "a"}, "X", "[[X]]"},
      // The longer name fails on its own alias, and the "]]" that closes the
      // shorter one's alias lies inside the longer name.
      {"shorter name closes inside the longer", "[[a|]]x|y]z", {"a|]]x", "a"}, "X", "[[X|]]x|y]z"},
      {"empty alias", "[[old_name|]]", old_name, "n", "[[n|]]"},
      {"alias across lines", "[[old_name|one\ntwo]]", old_name, "n", "[[n|one\ntwo]]"},
      {"alias with brackets opening", "[[old_name|a [[b]] c", old_name, "n", "[[n|a [[b]] c"},
      {"alias stops at the first ]", "[[old_name|a]b]]", old_name, "n", std::nullopt},
      {"unclosed", "text [[old_name and [[old_name|alias", old_name, "n", std::nullopt},
      {"unclosed then closed", "[[old_name| [[old_name]]", old_name, "n", "[[n| [[old_name]]"},
      {"three brackets", "[[[old_name]]]", old_name, "n", "[[[n]]]"},
      {"back to back", "[[old_name]][[Old Name]]", old_name, "n", "[[n]][[n]]"},
      {"at the very end", "[[old_name]]", old_name, "n", "[[n]]"},
      {"cut short", "[[old_name]", old_name, "n", std::nullopt},
      {"code block and frontmatter too", "---\nup: \"[[old_name]]\"\n---\n```\n[[old_name]]\n```\n", old_name, "n",
       "---\nup: \"[[n]]\"\n---\n```\n[[n]]\n```\n"},
      {"regex specials only literally", "[[C++ (notes)]] [[CCC (notes)]] [[C+ notes]] [[C++ (notes)|x]]",
       {"C++ (notes)"}, "cpp", "[[cpp]] [[CCC (notes)]] [[C+ notes]] [[cpp|x]]"},
      {"more specials", "[[a.b]] [[axb]] [[$^{x}~&#-]] [[\\d]] [[1]]", {"a.b", "$^{x}~&#-", "\\d"}, "k",
       "[[k]] [[axb]] [[k]] [[k]] [[1]]"},
      {"replacement taken literally", "[[old_name|x]]", old_name, "$1\\0 ${x}", "[[$1\\0 ${x}|x]]"},
      {"unicode", "[[Ünïcode Nöte]] [[ünïcode nöte]] [[日本語]]", {"Ünïcode Nöte", "日本語"}, "ü/ß",
       "[[ü/ß]] [[ünïcode nöte]] [[ü/ß]]"},
      {"empty names ignored", "[[]] [[x]]", {"", "x"}, "y", "[[]] [[y]]"},
      {"no names", "[[x]]", {}, "y", std::nullopt},
      {"same key as before", "[[x]]", {"x"}, "x", "[[x]]"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(rewrite_wikilinks_in_text(c.text, c.names, c.new_key), c.expected) << c.what;
  }
}

// A text of many "[[name|" openings without any "]" must not cost one
// scan to its end per opening.
TEST(WikilinkTextRewrite, UnclosedAliasesCostOnePass) {
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "[[a|";
  EXPECT_EQ(rewrite_wikilinks_in_text(text, {"a"}, "b"), std::nullopt);
  text += "]]";
  const auto rewritten = rewrite_wikilinks_in_text(text, {"a"}, "b");
  ASSERT_TRUE(rewritten);
  EXPECT_TRUE(rewritten->starts_with("[[b|[[a|")) << rewritten->substr(0, 16);
  EXPECT_EQ(rewritten->size(), text.size());
}

// The link pattern as a regular expression, each name escaped, compiled
// on bytes: the reference the matcher must agree with everywhere.
class LinkPattern {
 public:
  explicit LinkPattern(const Names& names) {
    std::string source = "\\[\\[(?:";
    bool first = true;
    for (const std::string& name : names) {
      if (name.empty()) continue;
      if (!first) source += '|';
      first = false;
      for (char c : name) {
        if (std::string_view("\\.+*?()|[]{}^$#&-~").find(c) != std::string_view::npos) source += '\\';
        source += c;
      }
    }
    source += ")(\\|[^\\]]*?)?\\]\\]";
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(), 0, &error, &offset,
                              nullptr));
    data_.reset(pcre2_match_data_create_from_pattern(code_.get(), nullptr));
  }
  bool valid() const { return code_ != nullptr && data_ != nullptr; }

  std::optional<std::string> rewrite(std::string_view text, std::string_view new_key) const {
    std::string out;
    bool matched = false;
    PCRE2_SIZE at = 0;
    while (at <= text.size()) {
      const int rc = pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), at, 0,
                                 data_.get(), nullptr);
      if (rc < 0) break;
      const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data_.get());
      matched = true;
      out.append(text.substr(at, ovector[0] - at));
      out += "[[";
      out.append(new_key);
      if (rc >= 2 && ovector[2] != PCRE2_UNSET) out.append(text.substr(ovector[2], ovector[3] - ovector[2]));
      out += "]]";
      at = ovector[1];
    }
    if (!matched) return std::nullopt;
    out.append(text.substr(at));
    return out;
  }

 private:
  struct FreeCode {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
  };
  struct FreeData {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
  };
  std::unique_ptr<pcre2_code, FreeCode> code_;
  std::unique_ptr<pcre2_match_data, FreeData> data_;
};

TEST(WikilinkTextRewrite, AgreesWithTheRegularExpressionOnGeneratedTexts) {
  const std::vector<std::string> pieces = {"[[", "]]", "[", "]", "|", "a", "ab", "A", "b", ".", "#", "+", "(",
                                           " ", "\n", "é", "md", "a|", "a]"};
  std::mt19937 random(20250611);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  // Names are made of the pieces from "|" on: no "[[" or "]]" in them.
  std::uniform_int_distribution<std::size_t> name_piece(4, pieces.size() - 1);
  std::uniform_int_distribution<int> text_length(0, 24);
  std::uniform_int_distribution<int> name_length(0, 3);
  std::uniform_int_distribution<int> name_count(1, 3);
  int rewritten = 0;
  for (int round = 0; round < 20000; ++round) {
    Names names;
    for (int n = name_count(random); n > 0; --n) {
      std::string name;
      for (int k = name_length(random); k > 0; --k) name += pieces[name_piece(random)];
      names.push_back(name);
    }
    // The texts are made of the names themselves as often as of the other
    // pieces, so that links to them are frequent.
    std::vector<std::string> text_pieces = pieces;
    for (int copies = 0; copies < 4; ++copies) {
      text_pieces.insert(text_pieces.end(), names.begin(), names.end());
      text_pieces.insert(text_pieces.end(), {"[[", "]]"});
    }
    for (const std::string& name : names) text_pieces.insert(text_pieces.end(), {"[[" + name + "]]", "[[" + name + "|"});
    std::uniform_int_distribution<std::size_t> text_piece(0, text_pieces.size() - 1);
    std::string text;
    for (int n = text_length(random); n > 0; --n) text += text_pieces[text_piece(random)];
    bool any_name = false;
    for (const auto& name : names) any_name = any_name || !name.empty();
    if (!any_name) {
      EXPECT_EQ(rewrite_wikilinks_in_text(text, names, "K"), std::nullopt);
      continue;
    }
    const LinkPattern pattern(names);
    ASSERT_TRUE(pattern.valid());
    const auto expected = pattern.rewrite(text, "K|]");
    const auto actual = rewrite_wikilinks_in_text(text, names, "K|]");
    ASSERT_EQ(actual, expected) << "text: " << text << "\nnames: " << names[0] << " / "
                                << (names.size() > 1 ? names[1] : "") << " / " << (names.size() > 2 ? names[2] : "");
    rewritten += expected.has_value();
  }
  // The generator must reach both outcomes often.
  EXPECT_GT(rewritten, 2000) << rewritten;
  EXPECT_LT(rewritten, 18000);
}

}  // namespace
}  // namespace brelto::renames
