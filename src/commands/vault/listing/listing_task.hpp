#pragma once
// The blocking work of a listing command, run so that an exception escaping
// it becomes the command's "Task panicked: {}" error instead of the
// dispatcher's generic failure.

#include <optional>
#include <string_view>
#include <utility>

#include "base/result.hpp"
#include "platform/runtime.hpp"

namespace brelto::commands {

template <class T, class Body>
Result<T> run_listing_task(std::string_view command, Body&& body) {
  std::optional<Result<T>> reply;
  const auto panic = platform::run_guarded([&] { reply.emplace(body()); }, command);
  if (panic) return fail("Task panicked: " + *panic);
  return std::move(*reply);
}

}  // namespace brelto::commands
