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
// start. The destructor stops it with SIGTERM and waits for it.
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

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "git/git_command_testing.hpp"
#include "platform/process.hpp"
#include "support/git_repo.hpp"
#include "support/scoped_env_var.hpp"
#include "support/temp_folder.hpp"

namespace brelto::test_support {

namespace git_http_detail {

inline constexpr const char* kApacheProgram = "/usr/sbin/apache2";
inline constexpr const char* kApacheModules = "/usr/lib/apache2/modules";
inline constexpr const char* kHttpBackend = "/usr/lib/git-core/git-http-backend";
inline constexpr const char* kHtpasswd = "/usr/bin/htpasswd";

// A socket bound to 127.0.0.1 on a port the kernel picked.
inline int bind_loopback_socket(std::uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    throw std::runtime_error("binding 127.0.0.1 failed");
  }
  port = ntohs(address.sin_port);
  return fd;
}

// A port nobody listened on a moment ago.
inline std::uint16_t free_loopback_port() {
  std::uint16_t port = 0;
  ::close(bind_loopback_socket(port));
  return port;
}

inline bool loopback_accepts(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

inline void run_checked(const std::vector<std::string>& argv) {
  platform::ProcessSpec launch;
  launch.argv = argv;
  for (auto& [name, value] : hermetic_git_variables()) launch.env_changes.emplace_back(name, value);
  auto result = platform::run_to_completion(launch, {}, std::chrono::milliseconds(30000));
  if (!result) throw std::runtime_error(argv[0] + " could not be started: " + result.error());
  if (!result->status.success()) {
    throw std::runtime_error(argv[0] + " failed (" + platform::describe(result->status) + "): " +
                             result->stderr_text);
  }
}

}  // namespace git_http_detail

class GitHttpServer {
 public:
  static constexpr std::string_view kUser = "brelto-tester";
  static constexpr std::string_view kPassword = "correct-horse-42";

  GitHttpServer() {
    namespace fs = std::filesystem;
    // Apache's workers may run as another user: they must reach the folder.
    fs::permissions(folder_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    fs::create_directories(repositories());
    fs::permissions(repositories(), fs::perms::all);
    fs::create_directories(folder_ / "run");
    fs::create_directories(folder_ / "home");
    fs::create_directories(folder_ / "htdocs");
    git_http_detail::run_checked({git_http_detail::kHtpasswd, "-b", "-c", (folder_ / "htpasswd").string(),
                                  std::string(kUser), std::string(kPassword)});
    fs::permissions(folder_ / "htpasswd", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                              fs::perms::others_read);

    // The port is free when picked but not reserved: a start that lost it
    // to someone else is tried again on another.
    std::string failure;
    for (int attempt = 0; attempt < 5; ++attempt) {
      port_ = git_http_detail::free_loopback_port();
      write_text_file(folder_ / "httpd.conf", configuration());
      if (auto error = start()) {
        failure = *error;
        continue;
      }
      return;
    }
    throw std::runtime_error("the test git server did not start: " + failure);
  }

  ~GitHttpServer() {
    if (child_) platform::stop_gracefully(*child_, std::chrono::milliseconds(5000));
  }

  GitHttpServer(const GitHttpServer&) = delete;
  GitHttpServer& operator=(const GitHttpServer&) = delete;

  std::uint16_t port() const { return port_; }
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
    return "http://127.0.0.1:" + std::to_string(port_) + (auth ? "/auth/" : "/git/") + std::string(name);
  }
  // The /auth/ URL with a user and password in it (the known ones by
  // default). Neither may hold characters that need escaping in a URL.
  std::string url_with_credentials(std::string_view name, std::string_view user = kUser,
                                   std::string_view password = kPassword) const {
    return "http://" + std::string(user) + ":" + std::string(password) + "@127.0.0.1:" + std::to_string(port_) +
           "/auth/" + std::string(name);
  }

  std::string error_log() const { return read_text_file(folder_ / "error.log"); }

 private:
  std::string configuration() const {
    const std::string dir = folder_.path().string();
    const std::string modules = git_http_detail::kApacheModules;
    std::string conf;
    conf += "ServerRoot \"" + dir + "\"\n";
    conf += "ServerName 127.0.0.1\n";
    conf += "Listen 127.0.0.1:" + std::to_string(port_) + "\n";
    conf += "PidFile \"" + dir + "/httpd.pid\"\n";
    conf += "DefaultRuntimeDir \"" + dir + "/run\"\n";
    conf += "ErrorLog \"" + dir + "/error.log\"\n";
    conf += "LogLevel warn\n";
    for (const char* module : {"mpm_prefork", "authz_core", "authn_core", "authn_file", "authz_user", "auth_basic",
                               "alias", "env", "cgi"}) {
      conf += "LoadModule " + std::string(module) + "_module \"" + modules + "/mod_" + module + ".so\"\n";
    }
    if (::geteuid() == 0) conf += "User www-data\nGroup www-data\n";
    conf += "StartServers 2\nMinSpareServers 1\nMaxSpareServers 4\nMaxRequestWorkers 16\n";
    conf += "Timeout 30\nKeepAlive Off\n";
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

  // Starts Apache and waits until it accepts connections; the reason
  // when it does not.
  std::optional<std::string> start() {
    platform::ProcessSpec launch;
    launch.argv = {git_http_detail::kApacheProgram, "-f", (folder_ / "httpd.conf").string(), "-DFOREGROUND"};
    launch.stdout_mode = platform::OutputMode::Null;
    launch.stderr_mode = platform::OutputMode::Pipe;
    auto spawned = platform::ChildProcess::spawn(launch);
    if (!spawned) return spawned.error();
    platform::ChildProcess child = std::move(*spawned);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
      if (auto status = child.try_wait()) {
        return "apache2 exited (" + platform::describe(*status) + "): " + child.take_stderr() + error_log();
      }
      if (git_http_detail::loopback_accepts(port_)) {
        child_.emplace(std::move(child));
        return std::nullopt;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    platform::stop_gracefully(child, std::chrono::milliseconds(2000));
    return "apache2 did not answer on port " + std::to_string(port_) + ": " + child.take_stderr() + error_log();
  }

  TempFolder folder_{"brelto-git-http"};
  std::uint16_t port_ = 0;
  std::optional<platform::ChildProcess> child_;
};

// A port on 127.0.0.1 bound for its lifetime and never listened on: every
// connection to it is refused at once, and nobody else can take it.
class ClosedPort {
 public:
  ClosedPort() : fd_(git_http_detail::bind_loopback_socket(port_)) {}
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
  SilentListener() : fd_(git_http_detail::bind_loopback_socket(port_)) { ::listen(fd_, 16); }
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
