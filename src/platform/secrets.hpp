#pragma once
// Per-user protection of stored secrets. Linux offers no keyring every
// desktop has, so values are sealed (AES-256-GCM) with a key of this user
// that lives outside every vault: a 0600 file in a 0700 folder under the
// app's data folder, made on first use. Another user, or a copy of the
// sealed values without the key, cannot read them; an altered value, or one
// sealed for another purpose, does not open.
//
// Nothing here logs, and no error text carries a secret.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace brelto::platform {

// Where the key is kept: <app data>/keys/secrets.key. An error when no
// per-user data folder can be worked out.
Result<std::filesystem::path> secrets_key_file();

// `plain` sealed under the user's key (made when there is none yet). The
// bytes are binary; `purpose` is bound into the seal, so the value opens
// only with the same purpose.
Result<std::string> protect_secret(std::string_view plain, std::string_view purpose);

// The plain text of a value `protect_secret` made with the same purpose.
// Fails when the key is gone or another, or the bytes were changed; never
// makes a key.
Result<std::string> unprotect_secret(std::string_view sealed, std::string_view purpose);

}  // namespace brelto::platform
