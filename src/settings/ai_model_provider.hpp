#pragma once
// The AI model providers the user configures, under the settings key
// `ai_model_providers`: each with its kind, connection details, where its
// API key is kept and its models. The key itself never appears here.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "json/record_fields.hpp"

namespace brelto::settings {

enum class AiProviderKind {
  OpenAi,
  Anthropic,
  OpenAiCompatible,
  Ollama,
  LmStudio,
  OpenRouter,
  Gemini,
  Vllm,
  Deepseek,
  Glm,
};

// Where a provider's API key is kept. An unset storage is a state of its
// own, distinct from None.
enum class ApiKeyStorage {
  None,       // the provider needs no key
  Env,        // in the environment variable `api_key_env_var`
  LocalFile,  // in the provider secrets file, under the provider's id
};

struct AiModelCapabilities {
  bool streaming = false;
  bool tools = false;
  bool vision = false;
  bool json_mode = false;
  bool reasoning = false;

  bool operator==(const AiModelCapabilities&) const = default;
};

struct AiModelDefinition {
  std::string id;
  std::optional<std::string> display_name;
  std::optional<std::uint32_t> context_window;
  std::optional<std::uint32_t> max_output_tokens;
  AiModelCapabilities capabilities;

  bool operator==(const AiModelDefinition&) const = default;
};

// Extra HTTP headers, kept and written in ascending byte order of the name.
using ProviderHeaders = std::map<std::string, std::string>;

struct AiModelProvider {
  std::string id;
  std::string name;
  AiProviderKind kind = AiProviderKind::OpenAi;
  std::optional<std::string> base_url;
  std::optional<ApiKeyStorage> api_key_storage;
  std::optional<std::string> api_key_env_var;
  std::optional<ProviderHeaders> headers;
  std::vector<AiModelDefinition> models;

  bool operator==(const AiModelProvider&) const = default;
};

}  // namespace brelto::settings

template <>
struct brelto::json::Enum<brelto::settings::AiProviderKind> {
  using E = brelto::settings::AiProviderKind;
  static constexpr std::string_view name = "AiProviderKind";
  static constexpr std::array variants{
      std::pair{E::OpenAi, std::string_view{"open_ai"}},
      std::pair{E::Anthropic, std::string_view{"anthropic"}},
      std::pair{E::OpenAiCompatible, std::string_view{"open_ai_compatible"}},
      std::pair{E::Ollama, std::string_view{"ollama"}},
      std::pair{E::LmStudio, std::string_view{"lm_studio"}},
      std::pair{E::OpenRouter, std::string_view{"open_router"}},
      std::pair{E::Gemini, std::string_view{"gemini"}},
      std::pair{E::Vllm, std::string_view{"vllm"}},
      std::pair{E::Deepseek, std::string_view{"deepseek"}},
      std::pair{E::Glm, std::string_view{"glm"}},
  };
};

template <>
struct brelto::json::Enum<brelto::settings::ApiKeyStorage> {
  using E = brelto::settings::ApiKeyStorage;
  static constexpr std::string_view name = "ApiKeyStorage";
  static constexpr std::array variants{
      std::pair{E::None, std::string_view{"none"}},
      std::pair{E::Env, std::string_view{"env"}},
      std::pair{E::LocalFile, std::string_view{"local_file"}},
  };
};

template <>
struct brelto::json::Record<brelto::settings::AiModelCapabilities> {
  using R = brelto::settings::AiModelCapabilities;
  static constexpr std::string_view name = "AiModelCapabilities";
  static constexpr auto fields = std::tuple{
      field("streaming", &R::streaming), field("tools", &R::tools),         field("vision", &R::vision),
      field("json_mode", &R::json_mode), field("reasoning", &R::reasoning),
  };
};

template <>
struct brelto::json::Record<brelto::settings::AiModelDefinition> {
  using R = brelto::settings::AiModelDefinition;
  static constexpr std::string_view name = "AiModelDefinition";
  static constexpr auto fields = std::tuple{
      field("id", &R::id),
      field("display_name", &R::display_name),
      field("context_window", &R::context_window),
      field("max_output_tokens", &R::max_output_tokens),
      field("capabilities", &R::capabilities),
  };
};

template <>
struct brelto::json::Record<brelto::settings::AiModelProvider> {
  using R = brelto::settings::AiModelProvider;
  static constexpr std::string_view name = "AiModelProvider";
  static constexpr auto fields = std::tuple{
      field("id", &R::id),
      field("name", &R::name),
      field("kind", &R::kind),
      field("base_url", &R::base_url),
      field("api_key_storage", &R::api_key_storage),
      field("api_key_env_var", &R::api_key_env_var),
      field("headers", &R::headers),
      field("models", &R::models),
  };
};
