/*
 * Parses the built-in colour contract once into a static WorkspaceColorContract and resolves
 * colour names to icon palettes against it. The JSON codec reads the text into a map of colour
 * definitions keyed by name. icon_palette_for looks the name up and falls back to the contract's
 * default colour. Either stage calls stop and ends the process when the built-in document does not
 * parse or its default lacks a palette.
 */
#include "settings/workspace_color_contract.hpp"

#include <cstdio>
#include <cstdlib>

#include "json/record.hpp"

namespace brelto::settings {
namespace {

// Built into the app; colours in the order the page offers them.
constexpr std::string_view kContractJson = R"({
  "default": "blue",
  "colors": {
    "red": {"nativeIcon": {"light": [229, 62, 62], "dark": [255, 138, 134]}},
    "orange": {"nativeIcon": {"light": [217, 115, 13], "dark": [243, 161, 91]}},
    "yellow": {"nativeIcon": {"light": [214, 158, 46], "dark": [242, 200, 107]}},
    "green": {"nativeIcon": {"light": [56, 161, 105], "dark": [121, 216, 157]}},
    "blue": {"nativeIcon": {"light": [21, 93, 255], "dark": [120, 164, 255]}},
    "purple": {"nativeIcon": {"light": [128, 90, 213], "dark": [182, 156, 255]}},
    "pink": {"nativeIcon": null},
    "gray": {"nativeIcon": null}
  }
})";

// Prints the message to standard error and aborts, so no exit handlers or destructors run.
[[noreturn]] void stop(const char* message) {
  std::fprintf(stderr, "%s\n", message);
  std::abort();
}

}  // namespace

Result<WorkspaceColorContract> parse_workspace_color_contract(std::string_view text) {
  return json::read<WorkspaceColorContract>(text);
}

Result<std::optional<NativeIconPalette>> parse_native_icon_palette(std::string_view text) {
  return json::read<std::optional<NativeIconPalette>>(text);
}

const WorkspaceColorContract& workspace_color_contract() {
  // A function-local static is initialised on the first call, and concurrent first calls wait for
  // it, so the text is parsed once per process.
  static const WorkspaceColorContract contract = [] {
    auto parsed = parse_workspace_color_contract(kContractJson);
    if (!parsed) stop("workspace color contract must be valid JSON");
    return std::move(*parsed);
  }();
  return contract;
}

const NativeIconPalette& icon_palette_for(const WorkspaceColorContract& contract,
                                          const std::optional<std::string>& name) {
  if (name) {
    // A known name whose nativeIcon is null, such as "pink", falls through to the default just
    // like an unknown name or an unset one.
    if (auto it = contract.colors.find(*name); it != contract.colors.end() && it->second.native_icon) {
      return *it->second.native_icon;
    }
  }
  // With the built-in contract this finds "blue", which has a palette, so stop is not reached.
  auto fallback = contract.colors.find(contract.default_color);
  if (fallback == contract.colors.end() || !fallback->second.native_icon) {
    stop("default workspace color must define a native icon palette");
  }
  return *fallback->second.native_icon;
}

}  // namespace brelto::settings
