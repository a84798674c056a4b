/*
 * Copies an available update's fields into the page's record, formatting the date with
 * page_date_text only when one is present.
 */
#include "app_updater/app_update_info.hpp"

namespace brelto::app_updater {

AppUpdateInfo app_update_info(const AvailableUpdate& update) {
  AppUpdateInfo info;
  info.current_version = update.current_version;
  info.version = update.version;
  if (update.date) info.date = page_date_text(*update.date);
  info.body = update.body;
  return info;
}

}  // namespace brelto::app_updater
