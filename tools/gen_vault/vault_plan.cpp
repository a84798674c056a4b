/*
 * Decides every folder, note and attachment of a vault from a size profile and a seed, before any
 * file is written. plan_vault runs three passes, each with its own Rng stream: folders first, then
 * notes placed into those folders, then attachments placed into "attachments" and into folders
 * whose path ends in "assets". A single NameSet is shared by all three passes, so no two names
 * checked in one folder differ only in ASCII case. Titles come from the per-language word pools,
 * and file stems are cleaned or slugged from them.
 */
#include "gen_vault/vault_plan.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <set>
#include <string_view>

#include "base/text.hpp"
#include "gen_vault/rng.hpp"
#include "gen_vault/time_text.hpp"

namespace brelto::gen_vault {

namespace {

// Names already used in one folder, compared the way path keys compare
// them (ASCII letter case aside is enough for the names made here).
class NameSet {
 public:
  // Keys are the folder, a '/', and the ASCII-lowercased name. So "Ideas" and "ideas" clash within
  // one folder but not across folders, and the vault folder itself gives keys like "/Ideas".
  // Returns false when the key is already present.
  bool insert(const std::string& folder, const std::string& name) {
    return used_.insert(folder + '/' + ascii_lowercase(name)).second;
  }

  // `base`, or `base 2`, `base 3`, ... whichever is free first.
  std::string unique(const std::string& folder, const std::string& base, std::string_view suffix = {}) {
    std::string candidate = base;
    // The suffix takes part in the check but is not returned. With "Plan.md" taken, the next try
    // is "Plan 2.md", and the result is "Plan 2".
    for (int n = 2; !insert(folder, candidate + std::string(suffix)); ++n) {
      candidate = base + " " + std::to_string(n);
    }
    return candidate;
  }

 private:
  std::set<std::string> used_;
};

std::string pick_string(Rng& rng, std::span<const std::string_view> pool) {
  return std::string(rng.pick(pool));
}

// Out of 100 rolls: 75 English, 8 Chinese, 4 Japanese, 6 Greek and 7 Turkish.
Language pick_language(Rng& rng) {
  const auto roll = rng.below(100);
  if (roll < 75) return Language::English;
  if (roll < 83) return Language::Chinese;
  if (roll < 87) return Language::Japanese;
  if (roll < 93) return Language::Greek;
  return Language::Turkish;
}

std::string make_title(Rng& rng, Language language) {
  const auto nouns = title_nouns(language);
  const auto adjectives = title_adjectives(language);
  if (language == Language::Chinese || language == Language::Japanese) {
    std::string title = pick_string(rng, adjectives) + pick_string(rng, nouns);
    if (rng.chance(400)) title += " " + std::to_string(rng.between(1, 40));
    return title;
  }
  if (language != Language::English) {
    std::string title = pick_string(rng, adjectives) + " " + pick_string(rng, nouns);
    if (rng.chance(300)) title += " " + std::to_string(rng.between(2019, 2025));
    return title;
  }
  // Cases 0 to 4 each take one roll in eight. The default takes 5, 6 and 7, so a plain adjective
  // and noun is three times as likely as any other form.
  switch (rng.below(8)) {
    case 0:
      return "Meeting with " + pick_string(rng, people());
    case 1:
      return "Notes on " + pick_string(rng, words(language)) + " " + pick_string(rng, nouns);
    case 2:
      return pick_string(rng, adjectives) + " " + pick_string(rng, nouns) + " (" +
             std::to_string(rng.between(2019, 2025)) + ")";
    case 3:
      return pick_string(rng, adjectives) + " " + pick_string(rng, nouns) + " v" +
             std::to_string(rng.between(1, 9));
    case 4:
      return pick_string(rng, adjectives) + " " + pick_string(rng, nouns) + ": " +
             pick_string(rng, words(language));
    default:
      return pick_string(rng, adjectives) + " " + pick_string(rng, nouns);
  }
}

// A file name stem from a title: characters that some file systems refuse
// are dropped, runs of spaces collapse, no space or dot at the ends.
std::string stem_from_title(std::string_view title) {
  constexpr std::string_view kRefused = "/\\:*?\"<>|#^[]";
  std::string stem;
  for (const char c : title) {
    // For example, "Meeting with A/B: plan?" becomes "Meeting with AB plan".
    if (kRefused.find(c) != std::string_view::npos) continue;
    if (c == ' ' && (stem.empty() || stem.back() == ' ')) continue;
    stem += c;
  }
  while (!stem.empty() && (stem.back() == ' ' || stem.back() == '.')) stem.pop_back();
  return stem.empty() ? std::string("untitled") : stem;
}

// "Quarterly budget (2021)" -> "quarterly-budget-2021"; letters beyond ASCII
// stay as they are.
std::string slug_from_title(std::string_view title) {
  std::string slug;
  for (const char c : title) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) {
      slug += c;
    } else if (c >= 'A' && c <= 'Z') {
      slug += static_cast<char>(c - 'A' + 'a');
    } else if (!slug.empty() && slug.back() != '-') {
      slug += '-';
    }
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  return slug.empty() ? std::string("untitled") : slug;
}

void plan_folders(const SizeProfile& profile, std::uint64_t seed, NameSet& names, VaultPlan& plan) {
  Rng rng = Rng::stream(seed, Stream::Folders, 0);
  auto add = [&](const std::string& parent, std::size_t parent_depth, const std::string& base) {
    const std::string name = names.unique(parent, base);
    plan.folders.push_back(FolderPlan{join_relative(parent, name), parent_depth + 1});
    return plan.folders.back().path;
  };

  const auto tops = top_folder_names();
  // At least 4 names and at most the pool size. 20 folders give 5 top names; 1,500 give min(14,
  // 129) = 14. Archive is the fourth name, so the chain below always has its parent.
  const std::size_t top_count = std::min(tops.size(), profile.folders / 12 + 4);
  for (std::size_t i = 0; i < top_count; ++i) add("", 0, std::string(tops[i]));
  add("", 0, "attachments");
  // The daily notes go into Journal/<year>.
  for (int year = 2019; year <= 2025; ++year) add("Journal", 1, std::to_string(year));
  // One chain reaches the deepest level.
  std::string deep = "Archive";
  // With max_depth 7 this adds levels 2 to 7, six nested folders under Archive.
  for (std::size_t depth = 1; depth < profile.max_depth; ++depth) {
    deep = add(deep, depth, pick_string(rng, folder_names()));
  }

  while (plan.folders.size() < profile.folders) {
    // Copied rather than referenced: add pushes onto plan.folders, which may reallocate and leave
    // a reference dangling.
    const FolderPlan parent = plan.folders[rng.index(plan.folders.size())];
    // A parent at max_depth would give a child too deep, and attachments takes no subfolders. Such
    // draws are dropped and another parent is drawn.
    if (parent.depth >= profile.max_depth || parent.path == "attachments") continue;
    std::string base = pick_string(rng, folder_names());
    if (rng.chance(250)) base += fmt::format(" {}", rng.between(1, 99));
    if (rng.chance(60)) {
      base = "assets";
    }
    add(parent.path, parent.depth, base);
  }

  // Kept apart from folders, so they count toward neither profile.folders nor the note folders.
  plan.dot_folders = {".brelto", ".trash", "Projects/.drafts", "Archive/.old/.older"};
}

void plan_notes(const SizeProfile& profile, std::uint64_t seed, NameSet& names, VaultPlan& plan) {
  Rng rng = Rng::stream(seed, Stream::NotePlans, 0);
  std::vector<std::string> note_folders{""};
  for (const auto& folder : plan.folders) {
    if (folder.path != "attachments" && !folder.path.ends_with("assets")) {
      note_folders.push_back(folder.path);
    }
  }

  // One note in twelve is a daily note: 170 notes give 14.
  const std::size_t daily_count = profile.notes / 12;
  std::int64_t day = kFirstInstant + rng.between(0, 20) * kDay;
  for (std::size_t i = 0; i < daily_count && day < kLastInstant; ++i) {
    NotePlan note;
    note.daily = true;
    note.created = day + rng.between(6 * 3600, 23 * 3600);
    note.modified = note.created + rng.between(0, 3 * 3600);
    note.title = date_text(day);
    // day stays below kLastInstant, so the year is 2019 to 2025 and matches a Journal year folder.
    note.folder = "Journal/" + std::to_string(year_of(day));
    note.stem = names.unique(note.folder, note.title, ".md");
    note.language = pick_language(rng);
    plan.notes.push_back(std::move(note));
    // The step is 1 to max(1, 4600 / (daily_count + 1)) days. With 14 daily notes that is 1 to
    // 306; with 2,080 it is 1 to 2. The loop also stops at kLastInstant, so fewer than daily_count
    // notes may be made.
    day += kDay *
           rng.between(1, std::max<std::int64_t>(1, 2 * 2300 / static_cast<std::int64_t>(daily_count + 1)));
  }

  while (plan.notes.size() < profile.notes) {
    NotePlan note;
    note.language = pick_language(rng);
    note.title = make_title(rng, note.language);
    note.folder = rng.chance(30) ? std::string() : note_folders[rng.index(note_folders.size())];
    const auto naming = rng.below(100);
    std::string base;
    // Stems come from the cleaned title for 65 rolls in 100, from the slug for 25, and are
    // "Untitled n" for 10.
    if (naming < 65) {
      base = stem_from_title(note.title);
      note.title_in_frontmatter = rng.chance(150);
    } else if (naming < 90) {
      base = slug_from_title(note.title);
      note.title_in_frontmatter = rng.chance(700);
    } else {
      base = "Untitled " + std::to_string(rng.between(1, 500));
      note.title_in_frontmatter = rng.chance(800);
    }
    note.stem = names.unique(note.folder, base, ".md");
    note.created = rng.between(kFirstInstant, kLastInstant);
    // At most 400 days and a fraction after created, clamped to kLastInstant. Since created is
    // never past kLastInstant, modified never falls before it.
    note.modified =
        std::min(kLastInstant, note.created + rng.between(0, 400) * kDay + rng.between(0, kDay - 1));
    plan.notes.push_back(std::move(note));
  }
}

void plan_attachments(const SizeProfile& profile, std::uint64_t seed, NameSet& names, VaultPlan& plan) {
  Rng rng = Rng::stream(seed, Stream::Attachments, 0);
  // The same "assets" test that plan_notes uses to exclude folders, so note folders and attachment
  // homes do not overlap.
  std::vector<std::string> homes{"attachments"};
  for (const auto& folder : plan.folders) {
    if (folder.path.ends_with("assets")) homes.push_back(folder.path);
  }
  constexpr std::array kPictureNames{std::string_view{"diagram"},      std::string_view{"photo"},
                                     std::string_view{"screenshot"},   std::string_view{"sketch"},
                                     std::string_view{"Pasted image"}, std::string_view{"图表"}};
  constexpr std::array kDocumentNames{std::string_view{"invoice"}, std::string_view{"paper"},
                                      std::string_view{"slides"},  std::string_view{"contract"},
                                      std::string_view{"Rapor"},   std::string_view{"έγγραφο"}};
  for (std::size_t i = 0; i < profile.attachments; ++i) {
    AttachmentPlan attachment;
    attachment.kind = rng.chance(750) ? AttachmentKind::Png : AttachmentKind::Pdf;
    // homes.front() is always "attachments", so it gets these draws on top of its share of the
    // uniform pick.
    attachment.folder = rng.chance(600) ? homes.front() : homes[rng.index(homes.size())];
    const bool png = attachment.kind == AttachmentKind::Png;
    const std::string base =
        std::string(rng.pick(std::span<const std::string_view>(png ? kPictureNames : kDocumentNames))) + " " +
        std::to_string(rng.between(1, 9999));
    const std::string extension = png ? ".png" : ".pdf";
    // unique returns the stem alone, so the extension is appended here. A collision gives a name
    // like "photo 17 2.png".
    attachment.name = names.unique(attachment.folder, base, extension) + extension;
    plan.attachments.push_back(std::move(attachment));
  }
}

}  // namespace

std::string join_relative(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

// The order matters: plan_notes and plan_attachments read plan.folders, and all three passes share
// names.
VaultPlan plan_vault(const SizeProfile& profile, std::uint64_t seed) {
  VaultPlan plan;
  NameSet names;
  plan_folders(profile, seed, names, plan);
  plan_notes(profile, seed, names, plan);
  plan_attachments(profile, seed, names, plan);
  return plan;
}

}  // namespace brelto::gen_vault
