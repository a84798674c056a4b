#pragma once
// The active-vault checks every vault command runs before it touches a
// file, and the translatable error texts.

#include "commands/vault/boundary/active_vault.hpp"     // IWYU pragma: export
#include "commands/vault/boundary/i18n_error.hpp"       // IWYU pragma: export
#include "commands/vault/boundary/path_checks.hpp"      // IWYU pragma: export
#include "commands/vault/boundary/path_rules.hpp"       // IWYU pragma: export
#include "commands/vault/boundary/vault_root.hpp"       // IWYU pragma: export
