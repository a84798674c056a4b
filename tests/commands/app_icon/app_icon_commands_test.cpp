// `update_app_icon`: the icon set on every window for the theme the page
// shows, other theme modes refused with their text.

#include "commands/app_icon/app_icon_commands.hpp"

#include <gtest/gtest.h>

#include "commands/command_fixture.hpp"
#include "platform/headless_host.hpp"
#include "platform/headless_window.hpp"

namespace brelto::commands {
namespace {

// Adds headless windows to the fixture's app, so a command's effect on each window can be read
// back from its snapshot.
class UpdateAppIconTest : public testing::CommandTest {
 protected:
  std::shared_ptr<platform::HeadlessWindow> add_window(const char* label) {
    platform::WindowConfig config;
    config.label = label;
    auto window = std::make_shared<platform::HeadlessWindow>(
        config, 1.0, std::make_shared<std::vector<platform::Monitor>>(platform::default_monitors()));
    app_.add_window(window);
    return window;
  }
};

TEST_F(UpdateAppIconTest, SetsTheIconOnEveryWindowAndRepliesNull) {
  use(testing::Vaults::kBoth);
  auto main = add_window("main");
  auto second = add_window("vault-1");
  // Both accepted modes must leave a 512 by 512 icon on every registered window, not only on the
  // calling one.
  for (const char* mode : {"light", "dark"}) {
    auto reply = run("update_app_icon", {{"themeMode", mode}});
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(*reply, "null");
    for (const auto& window : {main, second}) {
      auto icon = window->snapshot().icon;
      ASSERT_TRUE(icon) << mode;
      EXPECT_EQ(icon->width, 512u);
      EXPECT_EQ(icon->height, 512u);
    }
  }
}

TEST_F(UpdateAppIconTest, RefusesOtherThemeModes) {
  use(testing::Vaults::kNoFile);
  auto main = add_window("main");
  // Matching is exact: a capital letter, a leading space or another mode word is refused, and the
  // error quotes the mode as sent.
  for (const char* mode : {"Dark", " dark", "auto"}) {
    auto reply = run("update_app_icon", {{"themeMode", mode}});
    ASSERT_FALSE(reply) << mode;
    EXPECT_EQ(reply.error(), std::string("Unsupported app icon theme mode: ") + mode);
  }
  // A missing themeMode or a non-string one is refused too, and after every refusal the window
  // still has no icon.
  EXPECT_FALSE(run("update_app_icon", json::Value::object()));
  EXPECT_FALSE(run("update_app_icon", {{"themeMode", 1}}));
  EXPECT_FALSE(main->snapshot().icon);
}

}  // namespace
}  // namespace brelto::commands
