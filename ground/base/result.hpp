#pragma once
// The one error-carrying result type of the codebase: a value or the error
// text in the system's own words.

#include <string>

#include <tl/expected.hpp>

namespace brelto {

template <class T>
using Result = tl::expected<T, std::string>;

// Result of an operation that yields nothing on success.
using Status = tl::expected<void, std::string>;

inline tl::unexpected<std::string> fail(std::string message) {
  return tl::unexpected<std::string>(std::move(message));
}

}  // namespace brelto
