/*
 * Holds the word-count contract as a JSON text built into the program and reads its `patterns`
 * object into a WordCountContract the first time it is needed. The two Record specialisations tell
 * the JSON reader which keys fill which members. Only `patterns` is mapped, so the `fixtures` list
 * is reachable only as raw text through word_count_contract_document. A contract that cannot be
 * read aborts the process on first use rather than returning an error.
 */
#include "vault/parsing/word_count_contract.hpp"

#include <cstdio>
#include <cstdlib>


#include "json/record.hpp"

// The JSON keys are camelCase and the members snake_case; each `field` pairs a key with the member
// it fills.
template <>
struct brelto::json::Record<brelto::vault::WordCountPatternSources> {
  using P = brelto::vault::WordCountPatternSources;
  static constexpr std::string_view name = "WordCountPatternSources";
  static constexpr auto fields = std::tuple{field("wikilink", &P::wikilink), field("markdownMarker", &P::markdown_marker),
                                            field("unspacedCjk", &P::unspaced_cjk), field("word", &P::word)};
};

// The outer record maps only "patterns"; the fixture examples are not carried into the struct.
template <>
struct brelto::json::Record<brelto::vault::WordCountContract> {
  using C = brelto::vault::WordCountContract;
  static constexpr std::string_view name = "WordCountContract";
  static constexpr auto fields = std::tuple{field("patterns", &C::patterns)};
};

namespace brelto::vault {
namespace {

// The shared word-count contract: the four patterns and the worked examples
// every counter of note words must agree with.
constexpr std::string_view kContractDocument = R"json({
  "patterns": {
    "wikilink": "\\[\\[[^\\]]*\\]\\]",
    "markdownMarker": "[#*_`>~|]|\\[|\\]|-",
    "unspacedCjk": "[\\p{Script=Han}\\p{Script=Hiragana}\\p{Script=Katakana}]",
    "word": "[\\p{L}\\p{N}]['’\\p{L}\\p{N}]*"
  },
  "fixtures": [
    {
      "name": "repeated English words",
      "content": "abc, efg\n\nabc, efg\n\nabc, efg\n\nabc, efg\n\nabc\n\nabc\n",
      "expected": 10
    },
    {
      "name": "frontmatter exclusion; H1 title counts as content",
      "content": "---\ntype: Project\nowner: Alice Example\n---\n# Project update\n\nThree body words.\n",
      "expected": 5
    },
    {
      "name": "wikilink exclusion",
      "content": "Check [[note-a]] and [[note-b]] here.",
      "expected": 3
    },
    {
      "name": "markdown marker exclusion",
      "content": "## **Section**\n\n> _Three formatted words._",
      "expected": 4
    },
    {
      "name": "unspaced Han characters",
      "content": "中文没有空格",
      "expected": 6
    },
    {
      "name": "unspaced Japanese kana",
      "content": "こんにちは",
      "expected": 5
    },
    {
      "name": "mixed CJK Latin and numeric words",
      "content": "Hello 世界 2026",
      "expected": 4
    },
    {
      "name": "CJK characters inside Latin text",
      "content": "abc中文def",
      "expected": 4
    },
    {
      "name": "straight and curly apostrophes",
      "content": "Don't split l’esprit",
      "expected": 3
    },
    {
      "name": "existing hyphen preprocessing",
      "content": "well-known behavior",
      "expected": 2
    },
    {
      "name": "only excluded syntax",
      "content": "[[target]] --- **__**",
      "expected": 0
    },
    {
      "name": "realistic CJK table doc incl title (owner fixture)",
      "content": "# 2026 产品路线规划 Roadmap\n\n> 🎯 目标：在第一季度完成 MVP 版本的核心功能，并邀请 20 位种子用户参与 Beta 测试。\n> 👥 负责人：张伟（产品）、李娜（设计）、王强（后端）、Emily Chen（测试负责人）。\n> ⚠️ 风险：第三方 API 的配额限制可能影响同步速度，需要提前与供应商沟通，并准备 fallback 方案！\n> 📝 备注：所有会议纪要统一放在 Notion 的共享空间里，每周五下午更新一次 status report。\n\n## 里程碑与状态\n\n| 阶段 | 内容 | 负责人 | 截止日期 | 状态 |\n| --- | --- | --- | --- | --- |\n| Alpha | 完成离线编辑、全文搜索、标签管理和 Markdown 导出，修复 sync conflict 问题，覆盖 iOS 和 Android 双端 | 王强 / Emily | 2026-03-31 | ✅ 已完成 🎉 |\n",
      "expected": 184
    }
  ]
})json";

}  // namespace

// Returns the same raw text that is read below, fixtures included; its patterns are escaped twice,
// once for JSON and once for the regex, so `\\[` in the text becomes the regex `\[`, a literal
// bracket.
std::string_view word_count_contract_document() { return kContractDocument; }

const WordCountContract& word_count_contract() {
  // Initialised once per process through thread-safe static initialisation; the lambda either
  // moves the read contract into the static or aborts, so no caller ever sees a partial contract.
  static const WordCountContract contract = [] {
    auto read = json::read<WordCountContract>(kContractDocument);
    if (!read) {
      std::fprintf(stderr, "shared word-count contract must be valid JSON: %s\n", read.error().c_str());
      std::abort();
    }
    return std::move(*read);
  }();
  return contract;
}

}  // namespace brelto::vault
