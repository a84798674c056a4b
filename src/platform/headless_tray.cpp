/*
 * Implements the recorded tray icons: play() turns one channel line into either a menu selection
 * or a TrayIconEvent and calls the icon's matching handler, describe() reports an icon's state as
 * JSON, and HeadlessTrayArea keeps the icons by id. Each icon's mutex guards its options and its
 * menu-open count. Handlers are copied under that lock and called after it is released, so a
 * handler may call set_menu or describe on the same icon without blocking on the lock.
 */
#include "platform/headless_tray.hpp"

#include <nlohmann/json.hpp>

namespace brelto::platform {

namespace {

using Json = json::Value;

// Returns the string at `key`, or `fallback` when the key is absent or holds a non-string, so
// {"button":3} reads as the fallback.
std::string text_member(const Json& line, const char* key, std::string fallback) {
  auto it = line.find(key);
  return it != line.end() && it->is_string() ? it->get<std::string>() : std::move(fallback);
}

// A missing button defaults to the left one; any other unknown name fails with that name in the
// message.
Result<MouseButton> button_of(const Json& line) {
  const std::string name = text_member(line, "button", "left");
  if (name == "left") return MouseButton::Left;
  if (name == "right") return MouseButton::Right;
  if (name == "middle") return MouseButton::Middle;
  return fail("unknown mouse button " + name);
}

}  // namespace

Status HeadlessTrayIcon::set_menu(TrayMenu menu) {
  std::lock_guard lock(mutex_);
  spec_.menu = std::move(menu);
  return {};
}

Status HeadlessTrayIcon::play(AppHandle& app, const Json& line) {
  // A missing or non-string tray_event reads as empty and so ends in the "unknown tray event"
  // failure below.
  const std::string what = text_member(line, "tray_event", "");
  if (what == "menu") {
    const std::string item = text_member(line, "item", "");
    TrayMenuHandler handler;
    {
      std::lock_guard lock(mutex_);
      bool listed = false;
      // The item must be on the menu and enabled; a disabled item and an unknown id fail with the
      // same message, and no handler is called.
      for (const auto& entry : spec_.menu.items) listed = listed || (entry.id == item && entry.enabled);
      if (!listed) return fail("the tray menu has no item " + item);
      handler = spec_.on_menu_event;
    }
    // Called outside the lock, with the item's id as the page sent it.
    if (handler) handler(app, item);
    return {};
  }
  TrayIconEvent event;
  if (what == "click" || what == "double_click") {
    auto button = button_of(line);
    if (!button) return fail(std::move(button).error());
    event.button = *button;
    event.kind = what == "click" ? TrayIconEvent::Kind::Click : TrayIconEvent::Kind::DoubleClick;
    // button_state defaults to up, so {"tray_event":"click","button":"right"} alone counts as one
    // menu opening.
    const std::string state = text_member(line, "button_state", "up");
    if (state != "up" && state != "down") return fail("unknown button state " + state);
    event.state = state == "up" ? MouseButtonState::Up : MouseButtonState::Down;
  } else if (what == "enter") {
    event.kind = TrayIconEvent::Kind::Enter;
  } else if (what == "move") {
    event.kind = TrayIconEvent::Kind::Move;
  } else if (what == "leave") {
    event.kind = TrayIconEvent::Kind::Leave;
  } else {
    return fail("unknown tray event " + what);
  }
  TrayIconHandler handler;
  {
    std::lock_guard lock(mutex_);
    // The menu opens when the button is released: the right one always, the
    // left one only where the icon asks for it.
    if (event.kind == TrayIconEvent::Kind::Click && event.state == MouseButtonState::Up &&
        (event.button == MouseButton::Right || (event.button == MouseButton::Left && spec_.menu_on_left_click))) {
      ++menu_opened_;
    }
    handler = spec_.on_icon_event;
  }
  // The handler runs after the lock is released, so it can reach this icon again.
  if (handler) handler(app, event);
  return {};
}

Json HeadlessTrayIcon::describe() const {
  std::lock_guard lock(mutex_);
  Json items = Json::array();
  for (const auto& item : spec_.menu.items) {
    items.push_back(Json{{"id", item.id},
                         {"label", item.label},
                         {"enabled", item.enabled},
                         {"accelerator", item.accelerator ? Json(*item.accelerator) : Json(nullptr)}});
  }
  // has_icon reports only whether an image was given, never its pixels.
  return Json{{"id", spec_.id},
              {"tooltip", spec_.tooltip},
              {"has_icon", spec_.icon_rgba.has_value()},
              {"menu_on_left_click", spec_.menu_on_left_click},
              {"menu", std::move(items)},
              {"menu_opened", menu_opened_}};
}

std::shared_ptr<HeadlessTrayIcon> HeadlessTrayArea::find(const std::string& id) const {
  std::lock_guard lock(mutex_);
  auto it = icons_.find(id);
  return it == icons_.end() ? nullptr : it->second;
}

Result<std::shared_ptr<HeadlessTrayIcon>> HeadlessTrayArea::create(TrayIconOptions icon_request) {
  std::lock_guard lock(mutex_);
  // Ids are unique: a second create with the same id fails and leaves the first icon in place.
  if (icons_.count(icon_request.id) != 0) return fail("a tray icon with the id " + icon_request.id + " exists already");
  // The id is copied first because icon_request is moved into the icon on the next line.
  std::string id = icon_request.id;
  auto icon = std::make_shared<HeadlessTrayIcon>(std::move(icon_request));
  icons_.emplace(std::move(id), icon);
  return icon;
}

Json HeadlessTrayArea::describe() const {
  std::lock_guard lock(mutex_);
  Json icons = Json::array();
  // Icons come out in the map's order, sorted by id.
  for (const auto& [id, icon] : icons_) icons.push_back(icon->describe());
  return icons;
}

}  // namespace brelto::platform
