#pragma once
// A loopback mirror of the font packages: serves the published font files
// of the font packages at "/npm/{pkg}@{version}/{path}",
// with answers a test can replace per path (a damaged body, a status).

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "base/atomic_file.hpp"
#include "support/loopback_http_server.hpp"

namespace brelto::test_support {

// tools/fonts_manifest/node_modules, or the folder the build was pointed at,
// as the build wrote it beside the test binaries.
inline std::filesystem::path font_packages_folder() {
  static const std::filesystem::path folder = [] {
    const auto named = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "font-packages-dir.txt";
    return std::filesystem::path(read_file(named).value_or(std::string()));
  }();
  return folder;
}

class FontMirror {
 public:
  struct Override {
    int status = 200;
    std::string body;
  };

  FontMirror()
      : server_([this](LoopbackConnection& connection) { serve(connection); }) {}

  std::string base() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }
  // The mirror template of this server.
  std::string mirror_template() const { return base() + "/npm/{pkg}@{version}/{path}"; }

  // What "/npm/{pkg}@{version}/{path}" answers from now on.
  void override_path(const std::string& target, Override answer) {
    std::lock_guard lock(mutex_);
    overrides_[target] = std::move(answer);
  }
  int requests() const { return requests_.load(); }

 private:
  void serve(LoopbackConnection& connection) {
    ++requests_;
    const std::string target = connection.request().target;
    {
      std::lock_guard lock(mutex_);
      if (auto it = overrides_.find(target); it != overrides_.end()) {
        connection.respond(it->second.status, {{"Content-Length", std::to_string(it->second.body.size())}},
                           it->second.body);
        return;
      }
    }
    // /npm/<pkg>@<version>/<path>; the package name may hold a scope "@".
    const std::string prefix = "/npm/";
    std::optional<std::string> body;
    if (target.rfind(prefix, 0) == 0) {
      const std::string rest = target.substr(prefix.size());
      const auto at = rest.find('@', 1);
      const auto slash = at == std::string::npos ? std::string::npos : rest.find('/', at);
      if (slash != std::string::npos && rest.find("..") == std::string::npos) {
        auto read = read_file(font_packages_folder() / rest.substr(0, at) / rest.substr(slash + 1));
        if (read) body = std::move(*read);
      }
    }
    if (!body) {
      connection.respond(404, {{"Content-Length", "0"}});
      return;
    }
    connection.respond(200, {{"Content-Length", std::to_string(body->size())}, {"Content-Type", "font/woff2"}}, *body);
  }

  std::mutex mutex_;
  std::map<std::string, Override> overrides_;
  std::atomic<int> requests_{0};
  LoopbackHttpServer server_;
};

}  // namespace brelto::test_support
