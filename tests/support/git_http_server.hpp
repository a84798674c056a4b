#pragma once
// A real smart-HTTP git server on 127.0.0.1 for tests: a private Apache
// (`/usr/sbin/apache2 -f <generated conf> -DFOREGROUND`) that serves
// `git http-backend` as CGI over a folder of bare repositories, with every
// repository exported and pushes allowed. The same repositories are
// reachable twice:
//
//   http://127.0.0.1:<port>/git/<name>    open to everyone
//   http://127.0.0.1:<port>/auth/<name>   behind Basic auth (kUser, kPassword)
//
//   brelto::test_support::GitHttpServer server;
//   server.create_bare_repository("vault.git");
//   std::string open = server.url("vault.git", false);
//   std::string guarded = server.url_with_credentials("vault.git");
//
// The server is up (it accepts connections) when the constructor returns,
// which throws std::runtime_error (with Apache's error log) when it cannot
// start. The destructor stops it with SIGTERM and waits for it (see
// private_apache.hpp, which starts and stops it).
//
// Run as root, Apache hands the requests to `www-data`; the repositories
// are then created shared (`--shared=0777`) so both it and the tests can
// write them, and the CGI's git trusts them (`safe.directory`).
//
// `ClosedPort` is a port on 127.0.0.1 that refuses every connection for
// its lifetime (bound, never listening), for network failures;
// `SilentListener` one that takes connections and never answers.
//
// `IsolatedGitConfig` gives a test a HOME and a global git configuration
// of its own (for a credential helper, say), seen by the git the code under
// test starts.
//
// Links against brelto_app (platform/process.hpp).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "git/git_command_testing.hpp"
#include "platform/process.hpp"
#include "support/git_repo.hpp"
#include "support/loopback_ports.hpp"
#include "support/private_apache.hpp"
#include "support/scoped_env_var.hpp"
#include "support/temp_folder.hpp"

namespace brelto::test_support {

namespace git_http_detail {

inline constexpr const char* kHttpBackend = "/usr/lib/git-core/git-http-backend";

// A git command run to its end under the hermetic git environment.
inline void run_checked(const std::vector<std::string>& argv) {
  std::vector<std::pair<std::string, std::string>> env;
  for (auto& [name, value] : hermetic_git_variables()) env.emplace_back(name, value);
  run_tool_checked(argv, env);
}

}  // namespace git_http_detail

class GitHttpServer {
 public:
  static constexpr std::string_view kUser = "brelto-tester";
  static constexpr std::string_view kPassword = "correct-horse-42";

  GitHttpServer() {
    namespace fs = std::filesystem;
    fs::create_directories(repositories());
    fs::permissions(repositories(), fs::perms::all);
    fs::create_directories(folder_ / "home");
    fs::create_directories(folder_ / "htdocs");
    PrivateApache::write_password_file(folder_ / "htpasswd", kUser, kPassword);
    apache_.emplace(folder_.path(), "git",
                    std::initializer_list<const char*>{"authn_core", "authn_file", "authz_user", "auth_basic",
                                                       "alias", "env", "cgi"},
                    configuration());
  }

  GitHttpServer(const GitHttpServer&) = delete;
  GitHttpServer& operator=(const GitHttpServer&) = delete;

  std::uint16_t port() const { return apache_->port(); }
  // The folder of bare repositories the server exports.
  std::filesystem::path repositories() const { return folder_ / "repos"; }
  std::filesystem::path repository_path(std::string_view name) const { return repositories() / std::string(name); }

  // An empty bare repository below repositories(), default branch main,
  // writable by the server and the tests alike. Returns its path.
  std::filesystem::path create_bare_repository(std::string_view name) const {
    const auto path = repository_path(name);
    git_http_detail::run_checked({"git", "init", "-q", "--bare", "--shared=0777", "-b", "main", path.string()});
    // Shared repositories refuse non-fast-forward pushes by default; a
    // plain server would take them (the client refuses them by itself).
    git_http_detail::run_checked({"git", "-C", path.string(), "config", "receive.denyNonFastForwards", "false"});
    return path;
  }

  // The repository's URL: under /auth/ (Basic auth required) or /git/.
  std::string url(std::string_view name, bool auth) const {
    return apache_->origin() + (auth ? "/auth/" : "/git/") + std::string(name);
  }
  // The /auth/ URL with a user and password in it (the known ones by
  // default). Neither may hold characters that need escaping in a URL.
  std::string url_with_credentials(std::string_view name, std::string_view user = kUser,
                                   std::string_view password = kPassword) const {
    return "http://" + std::string(user) + ":" + std::string(password) + "@127.0.0.1:" +
           std::to_string(apache_->port()) + "/auth/" + std::string(name);
  }

  std::string error_log() const { return apache_->error_log(); }

 private:
  // What the git server adds to the common head.
  std::string configuration() const {
    const std::string dir = folder_.path().string();
    std::string conf;
    conf += "DocumentRoot \"" + dir + "/htdocs\"\n";
    conf += "SetEnv GIT_PROJECT_ROOT \"" + repositories().string() + "\"\n";
    conf += "SetEnv GIT_HTTP_EXPORT_ALL 1\n";
    conf += "SetEnv GIT_CONFIG_NOSYSTEM 1\n";
    conf += "SetEnv GIT_CONFIG_GLOBAL /dev/null\n";
    conf += "SetEnv HOME \"" + dir + "/home\"\n";
    conf += "SetEnv GIT_CONFIG_COUNT 2\n";
    conf += "SetEnv GIT_CONFIG_KEY_0 safe.directory\n";
    conf += "SetEnv GIT_CONFIG_VALUE_0 *\n";
    conf += "SetEnv GIT_CONFIG_KEY_1 http.receivepack\n";
    conf += "SetEnv GIT_CONFIG_VALUE_1 true\n";
    conf += "ScriptAlias /git/ \"" + std::string(git_http_detail::kHttpBackend) + "/\"\n";
    conf += "ScriptAlias /auth/ \"" + std::string(git_http_detail::kHttpBackend) + "/\"\n";
    conf += "<Directory \"/usr/lib/git-core\">\n  Require all granted\n</Directory>\n";
    conf += "<Location \"/auth/\">\n  AuthType Basic\n  AuthName \"test git\"\n";
    conf += "  AuthUserFile \"" + dir + "/htpasswd\"\n  Require valid-user\n</Location>\n";
    return conf;
  }

  TempFolder folder_{"brelto-git-http"};
  std::optional<PrivateApache> apache_;
};

// A port on 127.0.0.1 bound for its lifetime and never listened on: every
// connection to it is refused at once, and nobody else can take it.
class ClosedPort {
 public:
  ClosedPort() : fd_(bind_loopback_socket(port_)) {}
  ~ClosedPort() { ::close(fd_); }
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;

  std::uint16_t port() const { return port_; }
  std::string url(std::string_view name) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/git/" + std::string(name);
  }

 private:
  std::uint16_t port_ = 0;
  int fd_ = -1;
};

// A port on 127.0.0.1 that takes every connection and never answers: a
// stalled server, for time limits.
class SilentListener {
 public:
  SilentListener() : fd_(bind_loopback_socket(port_)) { ::listen(fd_, 16); }
  ~SilentListener() { ::close(fd_); }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  std::string url(std::string_view name) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/git/" + std::string(name);
  }

 private:
  std::uint16_t port_ = 0;
  int fd_ = -1;
};

// HOME and GIT_CONFIG_GLOBAL pointed into a fresh folder for the
// object's lifetime (the global configuration starts empty), with the
// runner's environment overrides read again on entry and on exit so the
// app's git children see the change.
class IsolatedGitConfig {
 public:
  IsolatedGitConfig() {
    write_text_file(global_config(), "");
    home_ = std::make_unique<ScopedEnvVar>("HOME", folder_.path().string());
    global_ = std::make_unique<ScopedEnvVar>("GIT_CONFIG_GLOBAL", global_config().string());
    git::testing::reset_git_env_overrides();
  }
  ~IsolatedGitConfig() {
    global_.reset();
    home_.reset();
    git::testing::reset_git_env_overrides();
  }
  IsolatedGitConfig(const IsolatedGitConfig&) = delete;
  IsolatedGitConfig& operator=(const IsolatedGitConfig&) = delete;

  const std::filesystem::path& home() const { return folder_.path(); }
  std::filesystem::path global_config() const { return folder_ / ".gitconfig"; }
  // Sets a key of the global configuration.
  void set(const std::string& key, const std::string& value) const {
    git_http_detail::run_checked({"git", "config", "--file", global_config().string(), key, value});
  }

 private:
  TempFolder folder_{"brelto-git-home"};
  std::unique_ptr<ScopedEnvVar> home_;
  std::unique_ptr<ScopedEnvVar> global_;
};

}  // namespace brelto::test_support
