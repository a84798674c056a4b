#pragma once
// A real WebDAV server on 127.0.0.1 for tests: a private Apache (see
// private_apache.hpp) with mod_dav and mod_dav_fs over one folder, the DAV
// root, reachable twice:
//
//   http://127.0.0.1:<port>/dav/       open to everyone
//   http://127.0.0.1:<port>/private/   behind Basic auth (kUser, kPassword)
//
//   brelto::test_support::WebDavServer server;
//   std::string base = server.url(true);             // ".../private"
//   std::filesystem::path stored = server.root() / "manifest.json";
//
// Up when the constructor returns (std::runtime_error with Apache's error
// log when it cannot start); stopped and waited for by the destructor.
//
// What this server does, which a client must live with:
// - a PUT answers 201 (created) or 204 (replaced) without an ETag; HEAD,
//   GET and PROPFIND give it;
// - ETags are strong digests of the content (FileETag Digest): otherwise
//   Apache hands out weak ETags for a second after a change, and every
//   If-Match with one of them fails with 412;
// - 412 for an If-Match that is not the current ETag and for
//   "If-None-Match: *" on an existing resource;
// - 409 for a PUT or MKCOL whose parent collection is missing, 405 for a
//   MKCOL of an existing collection;
// - 401 with "WWW-Authenticate: Basic realm=..." under /private/ without
//   (or with wrong) credentials;
// - PROPFIND hrefs are absolute paths, percent-encoded with lower-case
//   hexadecimal digits ("/dav/My%20N%c3%b6te.md").
//
// Run as root, Apache's workers are `www-data`: the DAV root is theirs.
// Files a test puts there itself go through `store`, which hands them over
// so the server can replace and delete them.
//
// Links against brelto_app (platform/process.hpp).

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "support/private_apache.hpp"
#include "support/temp_folder.hpp"

namespace brelto::test_support {

class WebDavServer {
 public:
  static constexpr std::string_view kUser = "brelto-dav-user";
  static constexpr std::string_view kPassword = "dav-pass-7319";
  static constexpr std::string_view kRealm = "brelto test dav";

  WebDavServer() {
    namespace fs = std::filesystem;
    fs::create_directories(root());
    fs::create_directories(folder_ / "lock");
    fs::create_directories(folder_ / "htdocs");
    PrivateApache::give_to_workers(root());
    PrivateApache::give_to_workers(folder_ / "lock");
    PrivateApache::write_password_file(folder_ / "htpasswd", kUser, kPassword);
    apache_.emplace(folder_.path(), "WebDAV",
                    std::initializer_list<const char*>{"authn_core", "authn_file", "authz_user", "auth_basic",
                                                       "alias", "dav", "dav_fs"},
                    configuration());
  }

  WebDavServer(const WebDavServer&) = delete;
  WebDavServer& operator=(const WebDavServer&) = delete;

  std::uint16_t port() const { return apache_->port(); }
  // "http://127.0.0.1:<port>".
  std::string origin() const { return apache_->origin(); }
  // The DAV root's URL, without a trailing '/': under /private/ (Basic
  // auth required) or /dav/.
  std::string url(bool auth) const { return origin() + (auth ? "/private" : "/dav"); }
  // The URL of a path below the DAV root, taken as given (the caller
  // encodes it).
  std::string url(std::string_view path, bool auth) const { return url(auth) + "/" + std::string(path); }

  // The folder the server stores into.
  std::filesystem::path root() const { return folder_ / "root"; }

  // Writes a file below the root, its folders made as needed, all of it
  // the server's to change.
  std::filesystem::path store(const std::filesystem::path& relative, std::string_view bytes) const {
    namespace fs = std::filesystem;
    fs::path made = root();
    for (const auto& part : relative.parent_path()) {
      made /= part;
      if (fs::create_directory(made)) PrivateApache::give_to_workers(made);
    }
    const auto file = root() / relative;
    write_text_file(file, bytes);
    PrivateApache::give_to_workers(file);
    return file;
  }

  std::string error_log() const { return apache_->error_log(); }

 private:
  std::string configuration() const {
    const std::string dir = folder_.path().string();
    const std::string served = root().string();
    std::string conf;
    conf += "DocumentRoot \"" + dir + "/htdocs\"\n";
    conf += "DavLockDB \"" + dir + "/lock/DavLock\"\n";
    // Without trailing slashes, so the root itself answers as /dav too.
    conf += "Alias /dav \"" + served + "\"\n";
    conf += "Alias /private \"" + served + "\"\n";
    conf += "<Directory \"" + served + "\">\n";
    conf += "  Dav On\n  Options None\n  AllowOverride None\n  Require all granted\n";
    conf += "  FileETag Digest\n";
    conf += "</Directory>\n";
    conf += "<Location \"/private\">\n  AuthType Basic\n  AuthName \"" + std::string(kRealm) + "\"\n";
    conf += "  AuthUserFile \"" + dir + "/htpasswd\"\n  Require valid-user\n</Location>\n";
    return conf;
  }

  TempFolder folder_{"brelto-webdav"};
  std::optional<PrivateApache> apache_;
};

}  // namespace brelto::test_support
