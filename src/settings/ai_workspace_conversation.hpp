#pragma once
// One AI workspace conversation of the page, listed under the settings key
// `ai_workspace_conversations`. Fields are written in alphabetical order.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "json/record_fields.hpp"

namespace brelto::settings {

struct AiWorkspaceConversationSetting {
  std::optional<bool> archived;
  std::string id;
  std::optional<std::string> model_id;
  std::optional<std::string> target_id;
  std::string title;

  bool operator==(const AiWorkspaceConversationSetting&) const = default;
};

}  // namespace brelto::settings

template <>
struct brelto::json::Record<brelto::settings::AiWorkspaceConversationSetting> {
  using R = brelto::settings::AiWorkspaceConversationSetting;
  static constexpr std::string_view name = "AiWorkspaceConversationSetting";
  static constexpr auto fields = std::tuple{
      field("archived", &R::archived),   field("id", &R::id),       field("model_id", &R::model_id),
      field("target_id", &R::target_id), field("title", &R::title),
  };
};
