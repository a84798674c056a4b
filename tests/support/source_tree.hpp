#pragma once
// The source tree the tests were built from, for the files a test runs
// from it (scripts, the npm packages installed beside them).

#include <filesystem>

namespace brelto::test_support {

std::filesystem::path source_tree();

}  // namespace brelto::test_support
