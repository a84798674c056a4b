#pragma once
// How the document cache records are read and written. Only objects are
// accepted (not the array form other records allow), so a file is exactly
// the shape its writer produces, members in any order.

#include <tuple>

#include "doc_cache/doc_cache_file.hpp"
#include "json/record.hpp"

template <>
struct brelto::json::Record<brelto::doc_cache::CacheEntry> {
  using R = brelto::doc_cache::CacheEntry;
  static constexpr std::string_view name = "CacheEntry";
  static constexpr auto fields = std::tuple{
      field("document", &R::document),     field("schema_key", &R::schema_key),
      field("parser_version", &R::parser_version), field("json", &R::json),
      field("last_hit", &R::last_hit),
  };
};

template <>
struct brelto::json::Record<brelto::doc_cache::DocCacheFile> {
  using R = brelto::doc_cache::DocCacheFile;
  static constexpr std::string_view name = "DocCacheFile";
  static constexpr auto fields = std::tuple{
      field("magic", &R::magic),
      field("version", &R::version),
      // A file without it is taken for any vault.
      field("vault_path", &R::vault_path).defaulted(),
      field("entries", &R::entries),
  };
};

namespace brelto::doc_cache::detail {

template <class T>
struct ObjectOnlyCodec {
  template <class Src>
  static bool read(Src& src, T& out) {
    if (!src.begin_map(json::detail::RecordLayout<T>::expected)) return false;
    const bool ok = json::detail::read_record_object(src, out);
    return src.end_map(ok);
  }
  template <class Out>
  static void write(Out& out, const T& value) {
    json::detail::write_record(out, value, typename json::detail::RecordLayout<T>::Indices{});
  }
};

}  // namespace brelto::doc_cache::detail

template <>
struct brelto::json::Codec<brelto::doc_cache::CacheEntry>
    : brelto::doc_cache::detail::ObjectOnlyCodec<brelto::doc_cache::CacheEntry> {};

template <>
struct brelto::json::Codec<brelto::doc_cache::DocCacheFile>
    : brelto::doc_cache::detail::ObjectOnlyCodec<brelto::doc_cache::DocCacheFile> {};
