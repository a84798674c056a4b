// Where the build put pagegen; its own file so no other test file's
// compilation carries the build folder.
#include <string_view>

namespace brelto::tools_test {

std::string_view pagegen_path() { return BRELTO_PAGEGEN_PATH; }

}  // namespace brelto::tools_test
