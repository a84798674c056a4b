/*
 * Leaves the headless options untouched, so the environment has no effect in this build.
 */
#include "platform/test_knobs.hpp"

namespace brelto::platform {

void apply_test_knobs(HeadlessOptions&) {}

}  // namespace brelto::platform
