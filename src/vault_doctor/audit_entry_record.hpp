#pragma once
// The JSON form of `AuditEntry`: compact, keys in field order, the two
// fingerprints written as null when unset, `detail` left out when unset.

#include <tuple>

#include "json/record_fields.hpp"
#include "vault_doctor/audit_entry.hpp"

template <>
struct brelto::json::Record<brelto::vault_doctor::AuditEntry> {
  using R = brelto::vault_doctor::AuditEntry;
  static constexpr std::string_view name = "AuditEntry";
  static constexpr auto fields = std::tuple{
      field("at", &R::at),
      field("origin", &R::origin),
      field("path", &R::path),
      field("verdict", &R::verdict),
      field("bytes_before", &R::bytes_before),
      field("bytes_after", &R::bytes_after),
      field("fingerprint_before", &R::fingerprint_before),
      field("fingerprint_after", &R::fingerprint_after),
      field("longest_run", &R::longest_run),
      field("runaway_escape_run", &R::runaway_escape_run),
      field("detail", &R::detail).skip_if_unset(),
  };
};
