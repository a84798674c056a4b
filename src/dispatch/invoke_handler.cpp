#include "dispatch/invoke_handler.hpp"

#include <memory>

#include <fmt/core.h>

#include "dispatch/command_table.hpp"
#include "platform/runtime.hpp"

namespace brelto::dispatch {

namespace {

// Runs a prepared call; an exception escaping the body becomes the error
// text of the reply instead of ending the process.
Result<std::string> run_prepared(const PreparedCall& prepared, std::string_view failure_prefix) {
  Result<std::string> reply = fail("");
  auto panic = platform::run_guarded([&] { reply = prepared(); }, "command");
  if (panic) return fail(std::string(failure_prefix) + "task panicked: " + *panic);
  return reply;
}

// The reply when blocking work throws: its blocking job panicked, which the
// search and the remote image import report as their task failing, the
// rename detection as its own task panicking, the clipboard commands as
// their clipboard task failing.
std::string blocking_panic_error(std::string_view command, std::string_view panic) {
  if (command == "search_vault") return fmt::format("Search task failed: {}", panic);
  if (command == "detect_renames") return fmt::format("Rename detection task panicked: {}", panic);
  if (command == "download_remote_image_to_vault") return fmt::format("Remote image task failed: {}", panic);
  if (command == "read_text_from_clipboard" || command == "copy_text_to_clipboard") {
    return fmt::format("Native clipboard task failed: {}", panic);
  }
  return fmt::format("Task panicked: {}", panic);
}

// The one guard of every blocking-pool body, logged under the command's
// name; the bodies themselves stay unguarded.
Result<std::string> run_blocking(const PreparedCall& prepared, std::string_view command) {
  Result<std::string> reply = fail("");
  auto panic = platform::run_guarded([&] { reply = prepared(); }, command);
  if (panic) return fail(blocking_panic_error(command, *panic));
  return reply;
}

// Reads the arguments and, when they are sound, runs the body where `run`
// puts it.
template <class Run>
void prepare_and_run(const CommandPreparer& preparer, platform::AppHandle& app, const platform::CommandCall& call,
                     Run run, std::shared_ptr<ReplySlot> reply_slot = nullptr) {
  CallContext context{app, call.name, call.window_label, std::move(reply_slot)};
  Result<PreparedCall> prepared = fail("");
  auto panic = platform::run_guarded([&] { prepared = preparer(context, call); }, "command arguments");
  if (panic) {
    call.reply(fail("Task failed: task panicked: " + *panic));
    return;
  }
  if (!prepared) {
    call.reply(fail(std::move(prepared.error())));
    return;
  }
  run(std::move(*prepared));
}

}  // namespace

bool invoke_handler(const CommandRegistry& registry, platform::AppHandle& app, platform::CommandCall& call) {
  const CommandEntry* entry = find_command(call.name);
  if (entry == nullptr) return false;
  const CommandPreparer* preparer = registry.find(entry->name);
  // A command whose body is not built into this process answers as unknown.
  if (preparer == nullptr) return false;

  switch (entry->mode) {
    case RunMode::Sync:
      prepare_and_run(*preparer, app, call, [&](PreparedCall prepared) {
        call.reply(run_prepared(prepared, "Command " + call.name + " failed: "));
      });
      break;
    case RunMode::Task: {
      auto owned = std::make_shared<platform::CommandCall>(std::move(call));
      app.runtime().spawn([preparer, &app, owned] {
        auto slot = std::make_shared<ReplySlot>(owned->reply);
        prepare_and_run(
            *preparer, app, *owned,
            [&](PreparedCall prepared) {
              auto reply = run_prepared(prepared, "Task failed: ");
              // A body that took its reply over answers by itself.
              if (!slot->taken()) owned->reply(std::move(reply));
            },
            slot);
      });
      break;
    }
    case RunMode::BlockingTask: {
      auto owned = std::make_shared<platform::CommandCall>(std::move(call));
      app.runtime().spawn([preparer, &app, owned, name = entry->name] {
        prepare_and_run(*preparer, app, *owned, [&](PreparedCall prepared) {
          app.runtime().spawn_blocking([owned, name, prepared = std::move(prepared)] {
            owned->reply(run_blocking(prepared, name));
          });
        });
      });
      break;
    }
  }
  return true;
}

}  // namespace brelto::dispatch
