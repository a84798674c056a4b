// download_remote_image_to_vault through the registry: the vault settled
// first, the import's reply and refusals passed on, and the self-write
// record and asset scope after a store. A loopback server plays the
// public host "images.test" through the import's test hooks.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "attachments/attachment_store_testing.hpp"
#include "attachments/remote_image.hpp"
#include "commands/command_fixture.hpp"
#include "dispatch/command_table.hpp"
#include "json/record.hpp"
#include "support/loopback_http_server.hpp"
#include "support/scoped_time_zone.hpp"
#include "support/temp_folder.hpp"
#include "vault_watcher/self_write_registry.hpp"

namespace brelto::commands::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using Json = json::Value;

// 2025-03-09T12:00:00Z
const system_clock::time_point kRemoteCommandMarch = sys_days{year{2025} / 3 / 9} + hours{12};
// The prefix of the stored name at kRemoteCommandMarch, derived the same way as the name in the
// other image tests: UTC year and month folders, then epoch milliseconds and an underscore.
const std::string kRemoteCommandPrefix =
    "attachments/2025/03/" +
    std::to_string(duration_cast<milliseconds>(kRemoteCommandMarch.time_since_epoch()).count()) + "_";

// The import's test hooks are installed before each test and cleared in TearDown, so no other test
// inherits the fake resolver or the loopback redirect.
class RemoteImageCommandTest : public CommandTest {
 protected:
  void SetUp() override {
    register_both();
    attachments::RemoteImageTestHooks hooks;
    // Only "images.test" resolves, to a single fixed address. Every other host gets nullopt, which
    // the local and private host rows never reach because those are refused first.
    hooks.resolve = [](std::string_view host) -> std::optional<std::vector<platform::IpAddress>> {
      if (host != "images.test") return std::nullopt;
      return std::vector{*platform::parse_ip_address("93.184.216.34")};
    };
    // Whatever address and port the import chose to connect to, the connection goes to the
    // loopback server instead.
    hooks.loopback_port = [this](const platform::IpAddress&, std::uint16_t) -> std::optional<std::uint16_t> {
      return server_.port();
    };
    // A one-second limit bounds any request the server leaves hanging.
    hooks.time_limit = 1s;
    attachments::set_remote_image_test_hooks(std::move(hooks));
  }
  // Passing nullopt removes the hooks set in SetUp.
  void TearDown() override { attachments::set_remote_image_test_hooks(std::nullopt); }

  Result<std::string> download(const fs::path& vault, const std::string& url) {
    return run("download_remote_image_to_vault", Json{{"vaultPath", vault.string()}, {"url", url}});
  }
  static Result<std::string> reply(const std::string& relative) { return json::write_compact(Json(relative)); }
  static Result<std::string> error(std::string text) { return fail(std::move(text)); }

  void expect_nothing_stored() {
    EXPECT_FALSE(fs::exists(active_ / "attachments"));
    EXPECT_FALSE(fs::exists(other_ / "attachments"));
    EXPECT_FALSE(fs::exists(outside_ / "attachments"));
    EXPECT_TRUE(app_.asset_scope().allowed().empty());
  }

  test_support::ScopedTimeZone utc_{"UTC0"};
  attachments::testing::ScopedAttachmentClock clock_{[] { return kRemoteCommandMarch; }};
  // Only the percent-encoded cat photo target gets a 200 with a 4-byte body. Every other target
  // gets an empty 404, which the "server returned an error" row relies on.
  test_support::LoopbackHttpServer server_{[](test_support::LoopbackConnection& c) {
    if (c.request().target == "/photos/cat%20photo.jpeg") {
      c.respond(200, {{"Content-Type", "image/png"}, {"Content-Length", "4"}}, "\x89PNG");
    } else {
      c.respond(404, {{"Content-Length", "0"}});
    }
  }};
};

// The command is registered to run as a blocking task rather than on the calling thread.
TEST_F(RemoteImageCommandTest, RunsOnTheBlockingPool) {
  EXPECT_EQ(dispatch::find_command("download_remote_image_to_vault")->mode, dispatch::RunMode::BlockingTask);
}

TEST_F(RemoteImageCommandTest, StoresTheImageAndAnnouncesIt) {
  // The URL ends in .jpeg but the server answers image/png, and the expected name ends in .png:
  // the stored extension follows the Content-Type. "%20" stays as "_20" because only the percent
  // sign is replaced.
  const std::string relative = kRemoteCommandPrefix + "cat_20photo.png";
  ASSERT_EQ(download(other_, "http://images.test/photos/cat%20photo.jpeg"), reply(relative));
  EXPECT_EQ(test_support::read_text_file(other_ / relative), "\x89PNG");
  EXPECT_TRUE(vault_watcher::is_self_write(other_ / relative));
  EXPECT_TRUE(app_.asset_scope().allows(other_ / relative));
  // The image goes to the vault that was named, and the active vault gets no attachments folder.
  EXPECT_FALSE(fs::exists(active_ / "attachments"));
  ASSERT_EQ(server_.requests().size(), 1u);
  // The header is looked up by its lower-case name, and exactly one request reached the server.
  EXPECT_EQ(server_.requests()[0].headers.at("user-agent"), "brelto remote image importer");
}

TEST_F(RemoteImageCommandTest, RefusalsStoreNothing) {
  struct Case {
    Vaults vaults;
    fs::path vault;
    std::string url;
    std::string error;
  };
  // The vault is settled before the URL is looked at: the first two rows carry a URL that would
  // succeed. The URL rows are refused by the scheme, credentials and host checks, all without any
  // network request.
  const Case cases[] = {
      {Vaults::kBoth, outside_, "http://images.test/photos/cat%20photo.jpeg", "Vault path must match the active vault"},
      {Vaults::kNone, "", "http://images.test/photos/cat%20photo.jpeg", "No active vault selected"},
      {Vaults::kBoth, active_, "ftp://images.test/cat.png", "Remote image import failed: unsupported URL scheme"},
      {Vaults::kBoth, active_, "http://user:pw@images.test/cat.png",
       "Remote image import failed: URL credentials are not allowed"},
      {Vaults::kBoth, active_, "http://LOCALHOST/cat.png", "Remote image import failed: local hosts are not allowed"},
      {Vaults::kBoth, active_, "http://nas.local/cat.png", "Remote image import failed: local hosts are not allowed"},
      {Vaults::kBoth, active_, "http://192.168.1.20/cat.png",
       "Remote image import failed: private hosts are not allowed"},
      {Vaults::kBoth, active_, "http://images.test/missing.png",
       "Remote image import failed: server returned an error"},
  };
  // use() resets the vault registration for each row; with kNone there is no active vault, so an
  // empty vault path is refused.
  for (const auto& c : cases) {
    use(c.vaults);
    EXPECT_EQ(download(c.vault, c.url), error(c.error)) << c.url;
    expect_nothing_stored();
  }
  // Only the last case reached the server.
  EXPECT_EQ(server_.requests().size(), 1u);
}

// A missing url and a non-string url are both rejected while the arguments are read, before any
// vault or network work.
TEST_F(RemoteImageCommandTest, BothArgumentsAreRequiredStrings) {
  EXPECT_EQ(run("download_remote_image_to_vault", Json{{"vaultPath", active_.string()}}),
            error("invalid args `url` for command `download_remote_image_to_vault`: command "
                  "download_remote_image_to_vault missing required key url"));
  auto not_text = run("download_remote_image_to_vault", Json{{"vaultPath", active_.string()}, {"url", 7}});
  ASSERT_FALSE(not_text);
  // Only the message prefix is pinned for the wrong type; rfind with position 0 tests for a
  // prefix.
  EXPECT_EQ(not_text.error().rfind("invalid args `url` for command `download_remote_image_to_vault`: ", 0), 0u)
      << not_text.error();
  expect_nothing_stored();
  EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
}  // namespace brelto::commands::testing
