#pragma once
// The headless host's notification area: each tray icon is recorded state
// (tooltip, image, menu, how often its menu opened), and the page's side of
// the channel plays the user's clicks on it (docs/channel.md).

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/result.hpp"
#include "json/value_fwd.hpp"
#include "platform/tray.hpp"

namespace brelto::platform {

class HeadlessTrayIcon final : public TrayIcon {
 public:
  explicit HeadlessTrayIcon(TrayIconOptions icon_request) : spec_(std::move(icon_request)) {}
  const std::string& id() const override { return spec_.id; }
  Status set_menu(TrayMenu menu) override;

  // Plays one user action on the icon (the channel's `tray_event` line),
  // calling the icon's handlers as the framework would.
  Status play(AppHandle& app, const json::Value& line);
  json::Value describe() const;

 private:
  mutable std::mutex mutex_;
  TrayIconOptions spec_;
  int menu_opened_ = 0;
};

class HeadlessTrayArea {
 public:
  std::shared_ptr<HeadlessTrayIcon> find(const std::string& id) const;
  Result<std::shared_ptr<HeadlessTrayIcon>> create(TrayIconOptions icon_request);
  json::Value describe() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<HeadlessTrayIcon>> icons_;
};

}  // namespace brelto::platform
