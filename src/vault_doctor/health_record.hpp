#pragma once
// The JSON form of the note health snapshot (keys in field order; `health`
// keyed as the tripwire's run metrics are).

#include <tuple>

#include "json/record_fields.hpp"
#include "note_file/tripwire_record.hpp"
#include "vault_doctor/health.hpp"

template <>
struct brelto::json::Record<brelto::vault_doctor::NoteHealthSnapshot> {
  using R = brelto::vault_doctor::NoteHealthSnapshot;
  static constexpr std::string_view name = "NoteHealthSnapshot";
  static constexpr auto fields = std::tuple{
      field("bytes", &R::bytes),
      field("fingerprint", &R::fingerprint),
      field("health", &R::health),
  };
};
