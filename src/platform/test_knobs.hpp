#pragma once
// Settings of the headless host that only test builds accept: the monitors
// and the window's scale factor, read from the environment variable
// BRELTO_TEST_HOST as JSON, for example
//   {"scale_factor":2.0,"monitors":[{"x":0,"y":0,"width":1920,"height":1040}]}
// The shipped executable links the variant that ignores it.

#include "platform/headless_host.hpp"

namespace brelto::platform {

void apply_test_knobs(HeadlessOptions& options);

}  // namespace brelto::platform
