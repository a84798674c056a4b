#pragma once
// The application-wide native menu, as the framework offers it: entries
// tagged by kind, each with an id; plain items can be switched on and off,
// submenus hold entries of their own. A host that installs no such menu
// (the headless host installs none) offers no menu host.

#include <memory>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace brelto::platform {

class AppHandle;

enum class MenuEntryKind { Item, Submenu, Check, Icon, Predefined };

class MenuEntry {
 public:
  virtual ~MenuEntry() = default;
  virtual MenuEntryKind kind() const = 0;
  virtual std::string id() const = 0;
  // The entries of a submenu (or of the menu itself); none for the rest.
  virtual Result<std::vector<std::shared_ptr<MenuEntry>>> entries() const = 0;
  virtual Status set_enabled(bool enabled) = 0;
};

// An entry that only records what is done to it: what a host without a
// native menu toolkit builds its menu from.
class RecordedMenuEntry final : public MenuEntry {
 public:
  RecordedMenuEntry(MenuEntryKind kind, std::string id, std::vector<std::shared_ptr<MenuEntry>> children = {})
      : kind_(kind), id_(std::move(id)), children_(std::move(children)) {}

  MenuEntryKind kind() const override { return kind_; }
  std::string id() const override { return id_; }
  Result<std::vector<std::shared_ptr<MenuEntry>>> entries() const override {
    if (entries_fail_) return fail("the menu's entries cannot be read");
    return children_;
  }
  Status set_enabled(bool enabled) override {
    if (refuses_change_) return fail("the menu item refused the change");
    enabled_ = enabled;
    ++changes_;
    return {};
  }

  bool enabled() const { return enabled_; }
  int changes() const { return changes_; }
  void fail_entries(bool failing) { entries_fail_ = failing; }
  void refuse_changes(bool refusing) { refuses_change_ = refusing; }

 private:
  MenuEntryKind kind_;
  std::string id_;
  std::vector<std::shared_ptr<MenuEntry>> children_;
  bool enabled_ = true;
  int changes_ = 0;
  bool entries_fail_ = false;
  bool refuses_change_ = false;
};

// What a host with an application-wide menu implements beside AppHandle.
class MenuHost {
 public:
  virtual ~MenuHost() = default;
  // The installed menu, or null when none is installed.
  virtual std::shared_ptr<MenuEntry> app_menu() = 0;
};

// The application's installed menu; null when the host has none.
std::shared_ptr<MenuEntry> app_menu(AppHandle& app);

}  // namespace brelto::platform
