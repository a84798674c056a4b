// A listing whose blocking work throws answers with the failure of its task.

#include "commands/vault/listing/listing_task.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace brelto::commands {
namespace {

TEST(ListingTask, AnEscapingExceptionIsTheTaskFailure) {
  const auto failed = run_listing_task<int>("list_vault", []() -> Result<int> { throw std::runtime_error("boom"); });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Task panicked: boom");

  EXPECT_EQ(run_listing_task<int>("list_vault", [] { return Result<int>(fail("Not a directory: /x")); }).error(),
            "Not a directory: /x");
  EXPECT_EQ(*run_listing_task<int>("list_vault", [] { return Result<int>(3); }), 3);
}

}  // namespace
}  // namespace brelto::commands
