/*
 * Wraps a libyaml parser over a borrowed text and holds at most one event at a time. `next`
 * releases the previous event before parsing the next one, and `held_` records whether `event_`
 * owns libyaml memory that must be deleted.
 */
#include "yaml/yaml_events.hpp"

#include <fmt/core.h>

namespace brelto::yaml {

YamlEvents::YamlEvents(std::string_view text) {
  yaml_parser_initialize(&parser_);
  // libyaml reads from this pointer rather than a copy, so the text must outlive the object.
  yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

YamlEvents::~YamlEvents() {
  clear();
  yaml_parser_delete(&parser_);
}

Status YamlEvents::next() {
  clear();
  // On failure `held_` stays false, so the failed `event_` is never passed to `yaml_event_delete`.
  if (yaml_parser_parse(&parser_, &event_) == 0) {
    const char* problem = parser_.problem != nullptr ? parser_.problem : "invalid YAML";
    const auto& mark = parser_.problem_mark;
    if (parser_.context != nullptr) {
      // libyaml counts marks from zero, hence the +1 on line and column.
      return fail(fmt::format("{} {} at line {} column {}", parser_.context, problem, mark.line + 1, mark.column + 1));
    }
    return fail(fmt::format("{} at line {} column {}", problem, mark.line + 1, mark.column + 1));
  }
  held_ = true;
  return {};
}

std::string YamlEvents::position() const {
  return fmt::format("line {} column {}", event_.start_mark.line + 1, event_.start_mark.column + 1);
}

void YamlEvents::clear() {
  if (held_) yaml_event_delete(&event_);
  held_ = false;
}

}  // namespace brelto::yaml
