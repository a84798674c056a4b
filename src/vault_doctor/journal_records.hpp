/*
 * Binds the journal types to the json library's Record and Enum traits. Each field tuple pairs a
 * JSON key with a member, and the enum table maps each stage to its text.
 */
#pragma once
// `Span`, `JournalStage` and `Entry` as JSON records, for the files of the
// doctor that hold them (journal entries, quarantine manifests, the report).
// Include from .cpp files only.

#include <array>
#include <string_view>
#include <tuple>
#include <utility>

#include "json/record_fields.hpp"
#include "vault_doctor/journal.hpp"

namespace brelto::json {

template <>
struct Record<vault_doctor::Span> {
  using Span = vault_doctor::Span;
  static constexpr std::string_view name = "Span";
  static constexpr auto fields = std::tuple{
      field("start", &Span::start),   field("end", &Span::end),       field("removed", &Span::removed),
      field("kept", &Span::kept),     field("reason", &Span::reason),
  };
};

template <>
struct Enum<vault_doctor::JournalStage> {
  using Stage = vault_doctor::JournalStage;
  static constexpr std::string_view name = "JournalStage";
  // These strings are the stage spellings held in journal files and manifests; renaming one would
  // stop it matching entries written earlier.
  static constexpr std::array variants{
      std::pair{Stage::Planned, std::string_view{"planned"}},
      std::pair{Stage::Committed, std::string_view{"committed"}},
      std::pair{Stage::Restored, std::string_view{"restored"}},
      std::pair{Stage::Abandoned, std::string_view{"abandoned"}},
  };
};

template <>
struct Record<vault_doctor::Entry> {
  using Entry = vault_doctor::Entry;
  static constexpr std::string_view name = "Entry";
  // Keys are written in this tuple's order; id comes first and is also the journal file's stem.
  static constexpr auto fields = std::tuple{
      field("id", &Entry::id),
      field("note_path", &Entry::note_path),
      field("copy_path", &Entry::copy_path),
      field("original_bytes", &Entry::original_bytes),
      field("original_fingerprint", &Entry::original_fingerprint),
      field("result_bytes", &Entry::result_bytes),
      field("result_fingerprint", &Entry::result_fingerprint),
      field("spans", &Entry::spans),
      field("stage", &Entry::stage),
      field("created_at", &Entry::created_at),
  };
};

}  // namespace brelto::json
