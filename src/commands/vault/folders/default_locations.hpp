#pragma once
// Where the page offers to put new vaults.

#include <string>

#include "base/result.hpp"

namespace brelto::commands {

// The default vault path ("Getting Started" in the Documents folder).
Result<std::string> get_default_vault_path();

// The folder that holds the default vault path: the Documents folder.
Result<std::string> get_default_clone_parent();

}  // namespace brelto::commands
