#pragma once
// Command bodies, registered by name with the keys of their JSON arguments.
// A body is a plain function; its parameter types say how each argument is
// read (a std::optional parameter is an optional argument), and its result
// is written back through the record codec:
//
//   registry.add("apply_log_settings", {"enabled", "level"},
//                [](bool enabled, std::string level) { return apply_log_settings(enabled, level); });
//
// A body may take a `const CallContext&` first; it is supplied by the
// dispatcher and never read from the payload.

#include <array>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <stdexcept>
#include <vector>

#include "base/result.hpp"
#include "json/record.hpp"
#include "platform/host.hpp"

namespace brelto::dispatch {

// Where a task command's reply goes. A body that can only answer later
// (once a dialog is answered) takes the reply here and returns at once,
// so that no worker waits with it: whatever it returns is then dropped, and
// its reply goes out when it calls the one it took, once, from any thread.
class ReplySlot {
 public:
  using Reply = std::function<void(Result<std::string>)>;
  explicit ReplySlot(Reply reply) : reply_(std::move(reply)) {}
  Reply take() {
    taken_ = true;
    return reply_;
  }
  bool taken() const { return taken_; }

 private:
  Reply reply_;
  bool taken_ = false;
};

struct CallContext {
  platform::AppHandle& app;
  std::string_view command;
  std::string window_label;
  // Set for task commands only; elsewhere a body answers by returning.
  std::shared_ptr<ReplySlot> reply_slot{};
};

// The work of one call once its arguments are read: the reply's JSON text
// or the command's error text.
using PreparedCall = std::function<Result<std::string>()>;
using CommandPreparer = std::function<Result<PreparedCall>(const CallContext&, const platform::CommandCall&)>;

// The framework's argument-error texts.
std::string invalid_args_error(std::string_view key, std::string_view command, std::string_view cause);
std::string missing_key_cause(std::string_view command, std::string_view key);
std::string bytes_payload_cause(std::string_view command, std::string_view key);

namespace detail {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
struct is_result : std::false_type {};
template <class T>
struct is_result<tl::expected<T, std::string>> : std::true_type {};

template <class F>
struct signature : signature<decltype(&F::operator())> {};
template <class C, class R, class... A>
struct signature<R (C::*)(A...) const> {
  using result = R;
  using params = std::tuple<A...>;
};
template <class C, class R, class... A>
struct signature<R (C::*)(A...)> : signature<R (C::*)(A...) const> {};
template <class R, class... A>
struct signature<R (*)(A...)> {
  using result = R;
  using params = std::tuple<A...>;
};

template <class T>
Result<T> read_argument(const platform::CommandCall& call, std::string_view command, std::string_view key) {
  if (call.bytes_payload) return fail(invalid_args_error(key, command, bytes_payload_cause(command, key)));
  const json::Value& payload = *call.payload;
  const json::Value* value = nullptr;
  if (payload.is_object()) {
    auto it = payload.find(std::string(key));
    if (it != payload.end()) value = &*it;
  }
  if constexpr (is_optional<T>::value) {
    if (value == nullptr || value->is_null()) return T{};
    auto read = json::from_value<typename T::value_type>(*value);
    if (!read) return fail(invalid_args_error(key, command, read.error()));
    return T{std::move(*read)};
  } else {
    if (value == nullptr) return fail(invalid_args_error(key, command, missing_key_cause(command, key)));
    auto read = json::from_value<T>(*value);
    if (!read) return fail(invalid_args_error(key, command, read.error()));
    return std::move(*read);
  }
}

// Turns what a body returned into the reply.
template <class R>
Result<std::string> to_reply(R&& value) {
  using V = std::decay_t<R>;
  if constexpr (is_result<V>::value) {
    if (!value) return fail(std::move(value).error());
    if constexpr (std::is_void_v<typename V::value_type>) {
      return std::string("null");
    } else {
      return json::write_compact(*value);
    }
  } else {
    return json::write_compact(value);
  }
}

template <bool WithContext, class F, class... JsonParams, std::size_t... I>
CommandPreparer make_preparer(F body, std::vector<std::string> keys, std::tuple<JsonParams...>*,
                              std::index_sequence<I...>) {
  return [body = std::move(body), keys = std::move(keys)](
             const CallContext& context, const platform::CommandCall& call) -> Result<PreparedCall> {
    std::tuple<std::optional<std::decay_t<JsonParams>>...> values;
    std::string error;
    // Arguments are read in their declared order; the first failure wins.
    bool ok = ([&] {
      auto read = read_argument<std::decay_t<JsonParams>>(call, context.command, keys[I]);
      if (!read) {
        error = std::move(read.error());
        return false;
      }
      std::get<I>(values).emplace(std::move(*read));
      return true;
    }() && ...);
    if (!ok) return fail(std::move(error));
    CallContext captured{context.app, context.command, context.window_label, context.reply_slot};
    return PreparedCall([body, captured, values = std::move(values)]() mutable -> Result<std::string> {
      if constexpr (WithContext) {
        using R = std::invoke_result_t<F, const CallContext&, JsonParams...>;
        if constexpr (std::is_void_v<R>) {
          body(captured, std::move(*std::get<I>(values))...);
          return std::string("null");
        } else {
          return to_reply(body(captured, std::move(*std::get<I>(values))...));
        }
      } else {
        using R = std::invoke_result_t<F, JsonParams...>;
        if constexpr (std::is_void_v<R>) {
          body(std::move(*std::get<I>(values))...);
          return std::string("null");
        } else {
          return to_reply(body(std::move(*std::get<I>(values))...));
        }
      }
    });
  };
}

template <class Tuple>
struct drop_context {
  using type = Tuple;
  static constexpr bool has_context = false;
};
template <class First, class... Rest>
  requires std::is_same_v<std::decay_t<First>, CallContext>
struct drop_context<std::tuple<First, Rest...>> {
  using type = std::tuple<Rest...>;
  static constexpr bool has_context = true;
};

}  // namespace detail

class CommandRegistry {
 public:
  // Registers the body of a command of the command table; `keys` name its
  // JSON arguments in the order the body takes them.
  template <class F>
  void add(std::string_view name, std::initializer_list<std::string_view> keys, F body) {
    using Params = typename detail::signature<F>::params;
    using Split = detail::drop_context<Params>;
    using JsonParams = typename Split::type;
    constexpr std::size_t count = std::tuple_size_v<JsonParams>;
    if (keys.size() != count) throw std::logic_error("command " + std::string(name) + ": keys do not match its parameters");
    std::vector<std::string> key_list(keys.begin(), keys.end());
    insert(name, detail::make_preparer<Split::has_context>(std::move(body), std::move(key_list),
                                                            static_cast<JsonParams*>(nullptr),
                                                            std::make_index_sequence<count>{}));
  }

  const CommandPreparer* find(std::string_view name) const;
  std::size_t size() const { return bodies_.size(); }

 private:
  void insert(std::string_view name, CommandPreparer preparer);
  std::map<std::string, CommandPreparer, std::less<>> bodies_;
};

}  // namespace brelto::dispatch
