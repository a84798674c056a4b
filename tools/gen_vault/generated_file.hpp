#pragma once
// One file of a generated vault, before it is written.

#include <cstdint>
#include <string>

namespace brelto::gen_vault {

struct GeneratedFile {
  std::string path;  // relative to the vault, '/' between names
  std::string bytes;
  std::int64_t modified = 0;  // last-write time to give the file, Unix seconds
};

}  // namespace brelto::gen_vault
