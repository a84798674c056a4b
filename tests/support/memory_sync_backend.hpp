#pragma once
// A remote object store held in memory, for the tests of sync: objects with
// entity tags that change on every write, the conditions of a write honoured
// as a server does (If-Match against the current tag, If-None-Match: *
// against any object), a log of every request, and hooks that let a test
// change the store between two requests of a pass or make one fail.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sync/sync_backend.hpp"

namespace brelto::test_support {

class MemorySyncBackend : public sync::SyncBackend {
 public:
  struct Request {
    std::string method;  // "GET", "PUT" or "DELETE"
    std::string key;
    sync::PutCondition condition{};
  };

  // Runs before a request is answered; an error it returns is the answer.
  using Hook = std::function<std::optional<sync::SyncError>(MemorySyncBackend& store, const Request& request)>;

  std::string_view backend_name() const override { return "memory"; }

  sync::SyncResult<std::optional<sync::RemoteObject>> get_object(std::string_view key) override {
    Request request{"GET", std::string(key), {}};
    if (auto refused = answer(request)) return sync::sync_fail(std::move(*refused));
    const auto found = objects_.find(request.key);
    if (found == objects_.end()) return std::optional<sync::RemoteObject>{};
    sync::RemoteObject object{found->second.bytes, {}};
    if (send_etags) object.etag = found->second.etag;
    return std::optional<sync::RemoteObject>{std::move(object)};
  }

  sync::SyncResult<std::string> put_object(std::string_view key, std::string_view body,
                                           const sync::PutCondition& condition) override {
    Request request{"PUT", std::string(key), condition};
    if (auto refused = answer(request)) return sync::sync_fail(std::move(*refused));
    const auto found = objects_.find(request.key);
    if (condition.if_none_match_any && found != objects_.end()) {
      return sync::sync_fail(sync::SyncError::manifest_changed());
    }
    if (condition.if_match && (found == objects_.end() || found->second.etag != *condition.if_match)) {
      return sync::sync_fail(sync::SyncError::manifest_changed());
    }
    const std::string etag = put(request.key, std::string(body));
    return send_etags ? etag : std::string();
  }

  sync::SyncResult<void> delete_object(std::string_view key) override {
    Request request{"DELETE", std::string(key), {}};
    if (auto refused = answer(request)) return sync::sync_fail(std::move(*refused));
    objects_.erase(request.key);
    return {};
  }

  // Direct access, not logged and not hooked.
  std::string put(const std::string& key, std::string bytes) {
    std::string etag = "\"" + std::to_string(++writes_) + "\"";
    objects_[key] = Object{std::move(bytes), etag};
    return etag;
  }
  void erase(const std::string& key) { objects_.erase(key); }
  bool contains(const std::string& key) const { return objects_.count(key) != 0; }
  std::optional<std::string> bytes_of(const std::string& key) const {
    const auto found = objects_.find(key);
    if (found == objects_.end()) return std::nullopt;
    return found->second.bytes;
  }
  std::vector<std::string> keys() const {
    std::vector<std::string> all;
    for (const auto& [key, object] : objects_) all.push_back(key);
    return all;
  }

  const std::vector<Request>& requests() const { return requests_; }
  void clear_requests() { requests_.clear(); }
  std::size_t count(std::string_view method) const {
    std::size_t n = 0;
    for (const auto& request : requests_) n += request.method == method ? 1 : 0;
    return n;
  }

  // False: the store sends no entity tags, as some servers do.
  bool send_etags = true;
  Hook before_request{};

 private:
  struct Object {
    std::string bytes;
    std::string etag;
  };

  std::optional<sync::SyncError> answer(const Request& request) {
    requests_.push_back(request);
    if (before_request) return before_request(*this, request);
    return std::nullopt;
  }

  std::map<std::string, Object> objects_;
  std::vector<Request> requests_;
  std::size_t writes_ = 0;
};

}  // namespace brelto::test_support
