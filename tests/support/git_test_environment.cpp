// Every test of this binary runs git hermetically (no system or global
// config), with SIGPIPE ignored as the app does at start-up, and with an
// author name padded with spaces so that the trimmed environment override
// can be seen.

#include <gtest/gtest.h>

#include <memory>

#include "platform/process.hpp"
#include "support/git_wrapper.hpp"
#include "support/scoped_env_var.hpp"

namespace brelto::git::testing {
namespace {

class GitTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    platform::ignore_sigpipe_process_wide();
    hermetic_ = std::make_unique<test_support::HermeticGitEnvironment>();
    author_ = std::make_unique<test_support::ScopedEnvVar>("GIT_AUTHOR_NAME", kPaddedAuthorName);
  }
  void TearDown() override {
    author_.reset();
    hermetic_.reset();
  }

 private:
  std::unique_ptr<test_support::HermeticGitEnvironment> hermetic_;
  std::unique_ptr<test_support::ScopedEnvVar> author_;
};

[[maybe_unused]] ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new GitTestEnvironment);

}  // namespace
}  // namespace brelto::git::testing
