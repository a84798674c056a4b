// A libyaml parser over a text, read one event at a time. The frontmatter
// reader builds values from the events; the key editor reads only where
// each top-level entry starts and ends.

#pragma once

#include <yaml.h>

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace brelto::yaml {

class YamlEvents {
 public:
  explicit YamlEvents(std::string_view text);
  ~YamlEvents();
  YamlEvents(const YamlEvents&) = delete;
  YamlEvents& operator=(const YamlEvents&) = delete;

  // The next event, or libyaml's problem with its line and column.
  Status next();

  const yaml_event_t& event() const { return event_; }
  yaml_event_type_t type() const { return event_.type; }
  // "line L column C" of the current event's start, counted from 1.
  std::string position() const;

 private:
  void clear();

  yaml_parser_t parser_{};
  yaml_event_t event_{};
  bool held_ = false;
};

}  // namespace brelto::yaml
