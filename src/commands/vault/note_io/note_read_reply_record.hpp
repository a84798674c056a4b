/*
 * Maps NoteReadReply onto the shared JSON record scheme, so it is read and written through the
 * generic field list rather than a hand-written codec.
 */
#pragma once
// The JSON form of NoteReadReply: {"content", "counts", "readMs"}.

#include "commands/vault/note_io/note_read_reply.hpp"
#include "json/record_fields.hpp"
#include "vault/parsing/content_counts_record.hpp"

template <>
struct brelto::json::Record<brelto::commands::NoteReadReply> {
  using R = brelto::commands::NoteReadReply;
  static constexpr std::string_view name = "NoteReadReply";
  // The order here is the order of the array form, and each key is the camelCase spelling of its
  // member.
  static constexpr auto fields = std::tuple{
      field("content", &R::content),
      field("counts", &R::counts),
      field("readMs", &R::read_ms),
  };
};
