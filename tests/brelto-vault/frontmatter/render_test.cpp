/*
 * Checks the exact text render_frontmatter_value gives each kind of value. A text stays bare when
 * it reads back unchanged, is double-quoted with escapes when it would read as another kind or as
 * structure, and becomes a |- block scalar when it spans lines. Numbers are written without
 * exponents, special floats as .nan and .inf, and lists as flow sequences of quoted items. Key
 * quoting, whole lines and escape_double_quotes are covered too; expect_rendered runs each table
 * and names the expected form on a mismatch.
 */
#include "frontmatter/render.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frontmatter_values.hpp"

namespace brelto::vault {
namespace {

// One row: the value in and the exact rendered text out.
struct RenderCase {
  frontmatter::FrontmatterValue value;
  std::string expected;
};

void expect_rendered(const std::vector<RenderCase>& cases) {
  for (const auto& c : cases) {
    // EXPECT_EQ keeps going after a miss, so one run reports every failing row of a table.
    EXPECT_EQ(frontmatter::render_frontmatter_value(c.value), c.expected) << "expected " << c.expected;
  }
}

using frontmatter::testing::text;

TEST(FrontmatterRender, TextsAsThePartWritesThem) {
  // A colon (URL, time, key-value look) or a space before a hash forces quotes; "yes" stays bare,
  // which the round-trip test confirms reads back as text.
  expect_rendered({
      {text("Hello world"), "Hello world"},
      {text("https://example.com/a"), R"("https://example.com/a")"},
      {text("09:30"), R"("09:30")"},
      {text("issue #4"), R"("issue #4")"},
      {text(R"(say "hi": now)"), R"("say \"hi\": now")"},
      {text("true"), R"("true")"},
      {text("false"), R"("false")"},
      {text("null"), R"("null")"},
      {text("[not a list"), R"("[not a list")"},
      {text("{x"), R"("{x")"},
      {text("007"), R"("007")"},
      {text("42"), R"("42")"},
      {text("-1.5"), R"("-1.5")"},
      {text("1e3"), R"("1e3")"},
      {text(".5"), R"(".5")"},
      {text("NaN"), R"("NaN")"},
      {text("-Infinity"), R"("-Infinity")"},
      {text("yes"), "yes"},
      {text("it's fine"), "it's fine"},
      {text(R"(a\b\n)"), R"(a\b\n)"},  // bare: plain scalars know no escapes
  });
}

// Texts the Part wrote in a form that reads back as another value.
TEST(FrontmatterRender, TextsThatWouldNotReadBackAreQuoted) {
  // Each row would read back as another kind or as structure if bare: case variants of booleans
  // and null, prefixed numbers, special floats, leading YAML indicators and edge white space.
  // Inside the quotes a tab stays raw, the backslash is doubled, and control and line-break
  // characters take YAML escapes.
  expect_rendered({
      {text(""), R"("")"},
      {text("~"), R"("~")"},
      {text("True"), R"("True")"},
      {text("FALSE"), R"("FALSE")"},
      {text("Null"), R"("Null")"},
      {text("0x10"), R"("0x10")"},
      {text("0o17"), R"("0o17")"},
      {text("0b101"), R"("0b101")"},
      {text(".inf"), R"(".inf")"},
      {text("-.INF"), R"("-.INF")"},
      {text(".NaN"), R"(".NaN")"},
      {text("- item"), R"("- item")"},
      {text("-"), R"("-")"},
      {text("? x"), R"("? x")"},
      {text("*alias"), R"("*alias")"},
      {text("&anchor"), R"("&anchor")"},
      {text("!tag"), R"("!tag")"},
      {text("|pipe"), R"("|pipe")"},
      {text(">fold"), R"(">fold")"},
      {text("'single"), R"("'single")"},
      {text("\"double"), R"("\"double")"},
      {text("%percent"), R"("%percent")"},
      {text("@at"), R"("@at")"},
      {text("`tick"), R"("`tick")"},
      {text(",comma"), R"(",comma")"},
      {text("]close"), R"("]close")"},
      {text("}close"), R"("}close")"},
      {text("  indented"), R"("  indented")"},
      {text("trailing "), R"("trailing ")"},
      {text("\ttab"), "\"\ttab\""},
      {text("bell\x07"), R"("bell\x07")"},
      {text("cr\rhere"), R"("cr\rhere")"},
      {text("nel\xC2\x85here"), R"("nel\x85here")"},
      {text("ls\xE2\x80\xA8here"), R"("ls\Lhere")"},
      {text("bom\xEF\xBB\xBFhere"), R"("bom\uFEFFhere")"},
      {text(R"(back\slash: x)"), R"("back\\slash: x")"},
  });
}

TEST(FrontmatterRender, BlockScalarsKeepTheirLineEndsAndIndentation) {
  // Multi-line texts become |- blocks indented by two spaces, with the final line end dropped.
  // When the first content line itself starts with a space or a tab, an explicit indent of 2 (|2-)
  // is written so the reader does not take that white space as the block's indent.
  expect_rendered({
      {text("a\nb"), "|-\n  a\n  b"},
      {text("a\n\nb"), "|-\n  a\n\n  b"},
      {text("\n\nx"), "|-\n\n\n  x"},
      {text("  indented\nnext"), "|2-\n    indented\n  next"},
      {text("\n\ttab first"), "|2-\n\n  \ttab first"},
      // The reader trims the block, so trailing line feeds need quotes.
      {text("a\nb\n"), R"("a\nb\n")"},
      {text("\n"), R"("\n")"},
      {text("a\n  "), R"("a\n  ")"},
      {text("---\n# not a comment"), "|-\n  ---\n  # not a comment"},
      // A CR or a control character cannot stand in a block scalar.
      {text("a\r\nb"), R"("a\r\nb")"},
      {text("a\nb\x01"), R"("a\nb\x01")"},
  });
}

TEST(FrontmatterRender, NumbersBooleansNullAndLists) {
  expect_rendered({
      {3.0, "3"},
      {-3.0, "-3"},
      {2.5, "2.5"},
      {0.1, "0.1"},
      {1e-7, "0.0000001"},
      {-0.0, "0"},
      // Whole numbers keep all their digits, past the 64-bit range too.
      {1e20, "100000000000000000000"},
      {-1e20, "-100000000000000000000"},
      {9223372036854775808.0, "9223372036854775808"},
      {-9223372036854775808.0, "-9223372036854775808"},
      {9223372036854774784.0, "9223372036854774784"},
      {1e21, "1000000000000000000000"},
      {-1e21, "-1000000000000000000000"},
      {18446744073709551616.0, "18446744073709551616"},
      {0x1p70, "1180591620717411303424"},
      {1e22, "10000000000000000000000"},
      {1.5, "1.5"},
      {-0.5, "-0.5"},
      {123456.789, "123456.789"},
      {std::numeric_limits<double>::quiet_NaN(), ".nan"},
      {std::numeric_limits<double>::infinity(), ".inf"},
      {-std::numeric_limits<double>::infinity(), "-.inf"},
      {true, "true"},
      {false, "false"},
      {std::monostate{}, "null"},
      {std::vector<std::string>{}, "[]"},
      {std::vector<std::string>{"a", "b"}, R"(["a", "b"])"},
      {std::vector<std::string>{R"(say "x")", "line\nbreak", R"(back\slash)"},
       R"(["say \"x\"", "line\nbreak", "back\\slash"])"},
  });
}

TEST(FrontmatterRender, KeysAndLines) {
  // Keys of letters, digits, hyphen and underscore stay bare; a space, a quote or a non-ASCII byte
  // forces quotes, and the non-ASCII bytes stay raw inside them.
  EXPECT_EQ(frontmatter::render_frontmatter_key("_favorite_index"), "_favorite_index");
  EXPECT_EQ(frontmatter::render_frontmatter_key("my-key_2"), "my-key_2");
  EXPECT_EQ(frontmatter::render_frontmatter_key("two words"), R"("two words")");
  EXPECT_EQ(frontmatter::render_frontmatter_key(R"(say "x")"), R"("say \"x\"")");
  EXPECT_EQ(frontmatter::render_frontmatter_key("caf\xC3\xA9"), "\"caf\xC3\xA9\"");
  // Keys that would read back as another type, or as no key at all.
  EXPECT_EQ(frontmatter::render_frontmatter_key(""), R"("")");
  EXPECT_EQ(frontmatter::render_frontmatter_key("true"), R"("true")");
  EXPECT_EQ(frontmatter::render_frontmatter_key("123"), R"("123")");

  // render_frontmatter_line returns a vector, yet a multi-line value still comes back as one
  // element that carries its own line feeds after "key: ".
  EXPECT_EQ(frontmatter::render_frontmatter_line("title", text("Hello")), std::vector<std::string>{"title: Hello"});
  EXPECT_EQ(frontmatter::render_frontmatter_line("notes", text("a\nb")), std::vector<std::string>{"notes: |-\n  a\n  b"});
}

TEST(FrontmatterRender, EscapeDoubleQuotesTouchesOnlyQuotes) {
  // Only the double quote gains a backslash: the backslash before c, the tab and the line feed
  // pass through, so this is not the full escaping of the quoted forms above.
  EXPECT_EQ(frontmatter::escape_double_quotes(R"(a "b" \c)"), R"(a \"b\" \c)");
  EXPECT_EQ(frontmatter::escape_double_quotes("tab\tline\n"), "tab\tline\n");
}

}  // namespace
}  // namespace brelto::vault
