/*
 * Reports the source-tree path fixed into the build as BRELTO_SOURCE_TREE.
 */
#include "support/source_tree.hpp"

namespace brelto::test_support {

std::filesystem::path source_tree() { return BRELTO_SOURCE_TREE; }

}  // namespace brelto::test_support
