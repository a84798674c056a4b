// The script texts the framework runs in every page: their order, what each
// publishes, and the form of the text. What they do in a page is checked
// under Node (global_api_scripts_check.cjs).

#include "platform/permissions/global_api_scripts.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/utf8.hpp"

namespace brelto::platform {
namespace {

TEST(GlobalApiScripts, EightTextsInTheirOrder) {
  auto scripts = global_api_scripts();
  ASSERT_EQ(scripts.size(), kGlobalApiScriptCount);
  std::vector<std::string> names, properties;
  for (const auto& script : scripts) {
    names.emplace_back(script.name);
    properties.emplace_back(script.property);
  }
  EXPECT_THAT(names, ::testing::ElementsAre("core", "deep-link", "dialog", "log", "notification", "opener",
                                            "process", "updater"));
  EXPECT_THAT(properties, ::testing::ElementsAre("", "deepLink", "dialog", "log", "notification", "opener",
                                                 "process", "updater"));
}

TEST(GlobalApiScripts, TextsArePlainAsciiEndingWithALineFeed) {
  for (const auto& script : global_api_scripts()) {
    ASSERT_FALSE(script.text.empty()) << script.name;
    EXPECT_TRUE(text::is_ascii(script.text)) << script.name;
    EXPECT_EQ(script.text.back(), '\n') << script.name;
    EXPECT_EQ(script.text.find('\0'), std::string_view::npos) << script.name;
  }
}

TEST(GlobalApiScripts, PluginTextsStandDownWithoutTheGlobalObject) {
  for (const auto& script : global_api_scripts().subspan(1)) {
    EXPECT_TRUE(script.text.starts_with("if ('__UI_HOST__' in window) {")) << script.name;
  }
}

}  // namespace
}  // namespace brelto::platform
