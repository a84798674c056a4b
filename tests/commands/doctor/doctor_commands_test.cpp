// The doctor's page commands: the argument checks of the audit tail.

#include "commands/doctor/doctor_commands.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "dispatch/command_registry.hpp"
#include "support/run_command.hpp"

namespace brelto::commands {
namespace {

using test_support::run_command;

TEST(AuditTailCommand, TakesOnlyANonNegativeIntegerLimit) {
  dispatch::CommandRegistry registry;
  register_doctor_commands(registry);
  for (const char* args : {R"({"limit":-1})", R"({"limit":"5"})", R"({"limit":1.5})"}) {
    auto reply = run_command(registry, "doctor_audit_tail", nlohmann::ordered_json::parse(args));
    ASSERT_FALSE(reply) << args;
    EXPECT_TRUE(reply.error().starts_with("invalid args `limit` for command `doctor_audit_tail`")) << reply.error();
  }
  for (const char* args : {R"({})", R"({"limit":null})", R"({"limit":0})"}) {
    auto reply = run_command(registry, "doctor_audit_tail", nlohmann::ordered_json::parse(args));
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(*reply, "[]");  // no audit under this process's doctor root, if it has one
  }
}

}  // namespace
}  // namespace brelto::commands
