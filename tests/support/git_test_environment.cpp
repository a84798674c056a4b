// Every test of this binary runs git hermetically (no system or global
// config), with SIGPIPE ignored as the app does at start-up, and with an
// author name padded with spaces so that the trimmed environment override
// can be seen.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>

#include "git_test_support.hpp"
#include "platform/process.hpp"

namespace brelto::git::testing {
namespace {

class GitTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    platform::ignore_sigpipe_process_wide();
    hermetic_ = std::make_unique<test_support::HermeticGitEnvironment>();
    ::setenv("GIT_AUTHOR_NAME", kPaddedAuthorName, 1);
  }
  void TearDown() override { hermetic_.reset(); }

 private:
  std::unique_ptr<test_support::HermeticGitEnvironment> hermetic_;
};

[[maybe_unused]] ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new GitTestEnvironment);

}  // namespace
}  // namespace brelto::git::testing
