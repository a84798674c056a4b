#pragma once
// Fixed word lists from which notes are written. Their order is part of the
// generator's output: change a list and every vault changes.

#include <span>
#include <string_view>

namespace brelto::gen_vault {

enum class Language { English, Chinese, Japanese, Greek, Turkish };

// Words (or, for Chinese and Japanese, short phrases written without
// spaces) of one language.
std::span<const std::string_view> words(Language language);
// Nouns and adjectives that make plausible note titles.
std::span<const std::string_view> title_nouns(Language language);
std::span<const std::string_view> title_adjectives(Language language);
// Section headings.
std::span<const std::string_view> headings(Language language);

std::span<const std::string_view> emoji();
std::span<const std::string_view> people();
std::span<const std::string_view> folder_names();
std::span<const std::string_view> top_folder_names();
std::span<const std::string_view> tag_names();
std::span<const std::string_view> statuses();
std::span<const std::string_view> code_languages();

}  // namespace brelto::gen_vault
