// The guidance texts built into the app: the current `AGENTS.md`, the
// copies earlier releases wrote (kept only so that a vault still holding
// one gets the current text), and the welcome note of a new vault.

#include "vault_lifecycle/guidance/guidance_texts.hpp"

namespace brelto::vault_lifecycle {

namespace {

// The current template is returned by agents_md_template, and normalised copies of it count as
// managed. If this text changes, vaults holding the old text stop matching. Those copies become
// custom, and are never replaced, unless the old text is added to superseded_agents_templates. The
// line "# AGENTS.md" must stay as a whole line, because superseded_title_variant_of_current looks
// for it.
constexpr std::string_view kCurrentAgentsTemplate = R"md(---
tags: ["note", "Topic", "Sample"]
_organized: true
---

# AGENTS.md

This is a brelto vault.

This file keeps the conventions of this vault only. For how brelto itself behaves, use the brelto agent documentation; brelto gives its path in your context.

## Core conventions

- Notes are Markdown files.
- The first H1 is the note title. brelto shows it in the note list, wikilinks, search and other display surfaces.
- Notes are organised with `tags` in the frontmatter. A note may carry several tags, and one tag may be shared by many notes.
- Wikilinks in body text and in frontmatter fields connect notes.
- Prefer tags and relationships for organisation. Folder structure is optional and not the primary source of meaning.
- brelto reads notes recursively from all folders and stores new notes in the vault root by default.
- Files in `attachments/` are assets, not notes.
- Frontmatter properties that start with `_` are state brelto manages (`_id`, `_title`, `_icon`, `_organized`, `_archived`, `_favorite`, `_width`). Leave them alone unless the user explicitly asks.

## Notes

```yaml
---
tags: ["note", "Topic", "Sample"]
status: Active
author: Mei Lin
related_to: "[[brelto]]"
---

# Example note

The body of the note starts here.
```

## Tags

- `tags` is a YAML list of short labels.
- Matching is case-insensitive: `Writing` and `writing` are the same tag. Pick one form and stay with it.

```yaml
tags: ["note", "Topic", "Sample"]
```

- Two notes that share a tag are related. brelto lists the other notes with the same tag next to the note's own properties.
- Prefer a handful of consistent tags over many one-off ones. Reuse existing tags before inventing a new one.

## Relationships

- Any frontmatter property whose value contains `[[wikilinks]]` is a relationship.
- Common keys are `related_to`, `belongs_to` and `has`; custom names are valid too.
- Older labels such as `Belongs to:` are preserved in notes that already use them.
- Use quoted wikilinks for single values and YAML lists for relationships with several values.

## Wikilinks

- `[[filename]]` or `[[Note Title]]` for normal links.
- `[[filename|display text]]` for custom display text.
- Links work in frontmatter values and in the body.

## Filenames

- Use snake case, as in `my_note_title.md`. One note per file.

## What agents should do

- Create and edit notes following the conventions above.
- Tag consistently, with the tags the vault already uses.
- Add or modify relationships without breaking existing wikilinks.
- Update `AGENTS.md` only when the user asks for vault-level guidance changes.
- Search the brelto agent documentation when asked how brelto works.
- When asked to improve, organise or restructure the knowledge base, use a named best-practice organisation model (such as PARA: tags, relationships, and a capture, organise, archive lifecycle) combined with brelto's properties, Inbox and archive.

## What agents should avoid

- Do not infer a note's meaning or category from its folder.
- Do not treat files in `attachments/` as notes.
- Do not silently overwrite an existing custom `AGENTS.md`.
- Do not rewrite installation-specific app configuration unless the user explicitly asks.
)md";

// Earlier releases, oldest first. Never written again.
constexpr std::string_view kAgentsTemplateIsA = R"md(# AGENTS.md — brelto Vault

This is a vault of [brelto](https://github.com/brelto/brelto), a local-first knowledge base of Markdown notes.

## Note structure

- Every note is a Markdown file with YAML frontmatter.
- The first H1 is the note title.

## Types

- The note type is the frontmatter key `is_a`, naming a type note: `is_a: "[[Project]]"`.
- Type notes carry `is_a: Type` and live in the vault root.

## Relationships

- Any frontmatter property whose value contains `[[wikilinks]]` is a relationship.

## Wikilinks

- `[[filename]]` or `[[filename|display text]]`.

## Views

- Saved views are `.view.json` files in `views/`.

## Filenames

- Use snake case, as in `my_note_title.md`.

## What you can do

- Create and edit notes, set their `is_a`, and link them with wikilinks.
)md";

// Matches the text before it except that the type key is `type` instead of `is_a`. Only normalised
// copies of these exact bytes make a vault's file replaceable.
constexpr std::string_view kAgentsTemplateType = R"md(# AGENTS.md — brelto Vault

This is a vault of [brelto](https://github.com/brelto/brelto), a local-first knowledge base of Markdown notes.

## Note structure

- Every note is a Markdown file with YAML frontmatter.
- The first H1 is the note title.

## Types

- The note type is the frontmatter key `type`, naming a type note: `type: "[[Project]]"`.
- Type notes carry `type: Type` and live in the vault root.

## Relationships

- Any frontmatter property whose value contains `[[wikilinks]]` is a relationship.

## Wikilinks

- `[[filename]]` or `[[filename|display text]]`.

## Views

- Saved views are `.view.json` files in `views/`.

## Filenames

- Use snake case, as in `my_note_title.md`.

## What you can do

- Create and edit notes, set their `type`, and link them with wikilinks.
)md";

// Moves type notes into a `type/` folder and adds the sections on what agents should do and avoid.
constexpr std::string_view kAgentsTemplateTypeFolder = R"md(# AGENTS.md — brelto Vault

This is a vault of [brelto](https://github.com/brelto/brelto), a local-first knowledge base of Markdown notes.

## Core rules

- Notes are Markdown files with YAML frontmatter; the first H1 is the note title.

## Notes

- New notes go to the vault root.

## Types

- The note type is the frontmatter key `type`, naming a type note.
- Type notes live in the folder `type/`.

## Relationships

- Any frontmatter property whose value contains `[[wikilinks]]` is a relationship.

## Wikilinks

- `[[filename]]` or `[[filename|display text]]`.

## Views

- Saved views are `.view.json` files in `views/`.

## Filenames

- Use snake case, as in `my_note_title.md`.

## What agents should do

- Create and edit notes following the rules above.

## What agents should avoid

- Do not infer a note's meaning from its folder.
)md";

// The first of these texts to open with a frontmatter block, using a block-style `tags` list
// rather than the inline list of the current template.
constexpr std::string_view kAgentsTemplateFirstTags = R"md(---
tags:
  - note
_organized: true
---

# AGENTS.md — brelto Vault

This is a [brelto](https://github.com/brelto/brelto) vault.

This file keeps the conventions of this vault only. For how brelto itself behaves, use the brelto agent documentation; brelto gives its path in your context.

## Core conventions

- Notes are Markdown files; the first H1 is the note title.
- Notes are organised with `tags` in the frontmatter.

## Notes

- New notes go to the vault root.

## Tags

- `tags` is a YAML list of short labels.

## Relationships

- Any frontmatter property whose value contains `[[wikilinks]]` is a relationship.

## Wikilinks

- `[[filename]]` or `[[filename|display text]]`.

## Filenames

- Use snake case, as in `my_note_title.md`.

## What agents should do

- Create and edit notes following the conventions above.

## What agents should avoid

- Do not infer a note's meaning or category from its folder.
)md";

// Written only by write_welcome_note, and only where nothing stands at its name. The text is never
// compared with existing files, so editing it changes only notes written afterwards.
constexpr std::string_view kWelcomeNote = R"md(---
status: Active
author: Mei Lin
tags: ["欢迎", "brelto"]
belongs_to: ["[[AGENTS]]", "[[welcome_to_brelto]]"]
_icon: 👋
---

# 欢迎使用 brelto

brelto 是一个本地优先的 Markdown 知识库。

它不替你决定如何组织知识，只让你的笔记保持简单、开放、长久可用。

你写下的一切都以普通的 `.md` 文件保存在你自己的库文件夹里：没有平台锁定，没有私有数据库，任何编辑器都能打开阅读。

现在就开始写吧。brelto 支持常用的 Markdown 语法：

```markdown
# 标题
- 列表项
> 引用
`行内代码`
```

## 笔记只是文件

每一条笔记都是一个带有 YAML frontmatter 的 Markdown 文件：

```markdown
---
tags: ["note", "Topic"]
author: Mei Lin
status: Active
related_to: "[[brelto]]"
---

# 我的第一条笔记
```

- 第一个 H1 标题就是笔记的标题，会显示在笔记列表、搜索和 wikilink 中。
- frontmatter 中的 tags 用来组织笔记：两条笔记共享同一个标签，就彼此相关。
- 关系是包含 `[[wikilink]]` 的 frontmatter 属性，例如 `related_to`、`belongs_to` 或 `has`。
- 文件名使用 `snake_case.md`，一条笔记一个文件。

## 连接你的思考

在 brelto 里，知识靠链接和标签来组织，而不是靠文件夹。

- 在正文或 frontmatter 的任何位置写一个 `[[wikilink]]`，就能把笔记连接起来。
- `[[笔记名]]` 是普通链接，`[[笔记名|显示文字]]` 可以自定义显示的文字。

brelto 会递归读取所有文件夹中的笔记，所以意义存在于链接和属性之中，而不在文件夹结构里。

## 与 AI 智能体协作

AI 智能体可以读取、搜索、创建和编辑你的笔记，并遵循 \[\[AGENTS\]\] 中描述的约定。

库根目录下的 `AGENTS.md` 是人和智能体共同遵守的规则手册。

## 开始使用

试试下面这些小任务：
- [x] 读到这里
- [ ] 创建一条新笔记，并给它加上标签
- [ ] 用 `[[wikilink]]` 连接两条笔记
- [ ] 浏览笔记列表和相关笔记
- [ ] 邀请一个智能体帮你整理知识库

祝笔记愉快！👋
)md";

}  // namespace

// Both functions return views of string literals, which stay valid for the life of the program.
std::string_view agents_md_template() { return kCurrentAgentsTemplate; }

std::string_view welcome_note_text() { return kWelcomeNote; }

namespace {

// Builds the one superseded copy that is not stored as its own literal. Because it comes from the
// current template, editing the current text also changes which older file this copy recognises.
std::string superseded_title_variant_of_current() {
  // The last superseded copy is today's text under its older title line.
  std::string text(kCurrentAgentsTemplate);
  // The LF on both sides limits the match to a whole title line. Mentions such as "`AGENTS.md`" in
  // the bullets cannot match.
  constexpr std::string_view current_title = "\n# AGENTS.md\n";
  const auto at = text.find(current_title);
  // Example: the line "# AGENTS.md" becomes "# AGENTS.md — brelto vault". Comparison is
  // case-sensitive, so this lowercase "vault" never matches the older "Vault" titles.
  text.replace(at, current_title.size(), "\n# AGENTS.md — brelto vault\n");
  return text;
}

}  // namespace

const std::vector<std::string>& superseded_agents_templates() {
  // A function-local static, built once on first use; each comparison still renormalises every
  // entry.
  static const std::vector<std::string> templates{
      std::string(kAgentsTemplateIsA), std::string(kAgentsTemplateType), std::string(kAgentsTemplateTypeFolder),
      std::string(kAgentsTemplateFirstTags), superseded_title_variant_of_current()};
  return templates;
}

}  // namespace brelto::vault_lifecycle
