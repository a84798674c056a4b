#pragma once
// The active-vault checks every vault command runs before it touches a
// file, and the translatable error texts.

#include "vault_boundary/active_vault.hpp"     // IWYU pragma: export
#include "vault_boundary/i18n_error.hpp"       // IWYU pragma: export
#include "vault_boundary/path_checks.hpp"      // IWYU pragma: export
#include "vault_boundary/path_rules.hpp"       // IWYU pragma: export
#include "vault_boundary/vault_root.hpp"       // IWYU pragma: export
