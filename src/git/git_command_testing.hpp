#pragma once
// For tests only: the app itself never calls this.
//
// The environment overrides every git child gets (identity, config file
// locations) are read from our environment once per process. A test that
// points HOME, GIT_CONFIG_GLOBAL or the identity somewhere of its own
// calls this after changing the environment (and again after restoring
// it), so the next git run reads them afresh.

namespace brelto::git::testing {

void reset_git_env_overrides();

}  // namespace brelto::git::testing
