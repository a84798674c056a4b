#pragma once
// The files of a generated vault that are not ordinary notes.

#include <cstdint>
#include <vector>

#include "gen_vault/generated_file.hpp"
#include "gen_vault/prose.hpp"
#include "gen_vault/vault_plan.hpp"
#include "gen_vault/vault_size.hpp"

namespace brelto::gen_vault {

// The pictures and PDF files the plan names.
std::vector<GeneratedFile> attachment_files(std::uint64_t seed, const VaultPlan& plan);

// Text and binary files beside the notes (kinds "text" and "binary"), and
// what the dot folders hold: files that vault scans must never list.
std::vector<GeneratedFile> other_files(std::uint64_t seed, const SizeProfile& profile, const VaultPlan& plan,
                                       const LinkSource& links);

// Notes that trip up readers: empty, frontmatter only, unclosed or hostile
// frontmatter, invalid UTF-8, odd line endings and names, a note last
// written before 1970, and the few notes of several MB.
std::vector<GeneratedFile> awkward_files(std::uint64_t seed, const SizeProfile& profile,
                                         const LinkSource& links);

}  // namespace brelto::gen_vault
