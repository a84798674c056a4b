#pragma once
// The user's application-wide preferences, stored as `settings.json` and
// exchanged whole with the page. All 33 fields are optional; an unset field
// is a state of its own (an unset boolean is neither true nor false).
// Fields are declared in file order: the order of the keys when written and
// of the values in the array form.
//
// Natively read: logging_enabled and logging_level (start-up logging),
// hide_gitignored_files (vault listing and search; unset counts as true),
// git_provider and git_path (the git runner) and close_to_tray (closing the
// main window). Everything else is stored for the page.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/record_fields.hpp"
#include "settings/ai_model_provider.hpp"
#include "settings/ai_workspace_conversation.hpp"
#include "settings/typography.hpp"

namespace brelto::settings {

struct Settings {
  std::optional<std::uint32_t> auto_pull_interval_minutes;
  std::optional<bool> git_enabled;
  std::optional<std::string> git_path;
  std::optional<std::string> git_provider;
  std::optional<bool> git_shallow_clone;
  std::optional<bool> autogit_enabled;
  std::optional<bool> autogit_use_ai_commit_messages;
  std::optional<std::uint32_t> autogit_idle_threshold_seconds;
  std::optional<std::uint32_t> autogit_inactive_threshold_seconds;
  std::optional<bool> auto_advance_inbox_after_organize;
  std::optional<std::string> release_channel;
  std::optional<bool> automatic_update_checks_enabled;
  std::optional<bool> plugin_update_checks_enabled;
  std::optional<std::string> theme_mode;
  std::optional<std::string> ui_language;
  std::optional<std::string> date_display_format;
  std::optional<std::string> note_width_mode;
  std::optional<std::string> image_align_mode;
  std::optional<bool> initial_h1_auto_rename_enabled;
  std::optional<bool> ai_features_enabled;
  std::optional<std::string> default_ai_agent;
  std::optional<std::string> default_ai_target;
  std::optional<std::vector<AiModelProvider>> ai_model_providers;
  std::optional<std::vector<AiWorkspaceConversationSetting>> ai_workspace_conversations;
  std::optional<bool> hide_gitignored_files;
  std::optional<bool> all_notes_show_pdfs;
  std::optional<bool> all_notes_show_images;
  std::optional<bool> all_notes_show_unsupported;
  std::optional<bool> logging_enabled;
  std::optional<std::string> logging_level;
  std::optional<TypographySetting> typography;
  std::optional<std::string> mobile_vault_storage;
  std::optional<bool> close_to_tray;

  bool operator==(const Settings&) const = default;
};

}  // namespace brelto::settings

template <>
struct brelto::json::Record<brelto::settings::Settings> {
  using S = brelto::settings::Settings;
  static constexpr std::string_view name = "Settings";
  static constexpr auto fields = std::tuple{
      field("auto_pull_interval_minutes", &S::auto_pull_interval_minutes),
      field("git_enabled", &S::git_enabled),
      field("git_path", &S::git_path),
      field("git_provider", &S::git_provider),
      field("git_shallow_clone", &S::git_shallow_clone),
      field("autogit_enabled", &S::autogit_enabled),
      field("autogit_use_ai_commit_messages", &S::autogit_use_ai_commit_messages),
      field("autogit_idle_threshold_seconds", &S::autogit_idle_threshold_seconds),
      field("autogit_inactive_threshold_seconds", &S::autogit_inactive_threshold_seconds),
      field("auto_advance_inbox_after_organize", &S::auto_advance_inbox_after_organize),
      field("release_channel", &S::release_channel),
      field("automatic_update_checks_enabled", &S::automatic_update_checks_enabled),
      field("plugin_update_checks_enabled", &S::plugin_update_checks_enabled),
      field("theme_mode", &S::theme_mode),
      field("ui_language", &S::ui_language),
      field("date_display_format", &S::date_display_format),
      field("note_width_mode", &S::note_width_mode),
      field("image_align_mode", &S::image_align_mode),
      field("initial_h1_auto_rename_enabled", &S::initial_h1_auto_rename_enabled),
      field("ai_features_enabled", &S::ai_features_enabled),
      field("default_ai_agent", &S::default_ai_agent),
      field("default_ai_target", &S::default_ai_target),
      field("ai_model_providers", &S::ai_model_providers),
      field("ai_workspace_conversations", &S::ai_workspace_conversations),
      field("hide_gitignored_files", &S::hide_gitignored_files),
      field("all_notes_show_pdfs", &S::all_notes_show_pdfs),
      field("all_notes_show_images", &S::all_notes_show_images),
      field("all_notes_show_unsupported", &S::all_notes_show_unsupported),
      field("logging_enabled", &S::logging_enabled),
      field("logging_level", &S::logging_level),
      field("typography", &S::typography),
      field("mobile_vault_storage", &S::mobile_vault_storage),
      field("close_to_tray", &S::close_to_tray),
  };
};
