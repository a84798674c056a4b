/*
 * Turns a note's frontmatter into its facets and moves them between three forms: JSON through the
 * json::Record descriptions, a compact binary record, and a non-owning view of that record.
 * build_search_document picks the dates, the tags, the status and the author properties, trimming
 * and lower-casing each value through facet_value_of. encode_doc_facets writes the binary fields
 * in a fixed order, which view_doc_facets checks and reads back in the same order.
 * decode_doc_facets copies a view into owned strings.
 */
#include "search_index/doc_facets.hpp"

#include <string>
#include <unordered_set>
#include <utility>
#include <variant>

#include "base/text.hpp"
#include "json/record.hpp"
#include "search_index/little_endian.hpp"
#include "text/unicode.hpp"
#include "vault/parsing/note_dates.hpp"
#include "vault/parsing/note_metadata.hpp"
#include "vault/parsing/note_parts.hpp"

template <>
struct brelto::json::Record<brelto::search_index::FacetValue> {
  using V = brelto::search_index::FacetValue;
  static constexpr std::string_view name = "FacetValue";
  static constexpr auto fields = std::tuple{json::field("value", &V::value), json::field("key", &V::key)};
};

template <>
struct brelto::json::Record<brelto::search_index::DocFacets> {
  using D = brelto::search_index::DocFacets;
  static constexpr std::string_view name = "DocFacets";
  // These names are the JSON keys that doc_facets_to_json writes and doc_facets_from_json expects,
  // so renaming one changes the stored JSON.
  static constexpr auto fields =
      std::tuple{json::field("tags", &D::tags).defaulted(), json::field("status", &D::status),
                 json::field("authors", &D::authors).defaulted(), json::field("created", &D::created),
                 json::field("modified", &D::modified)};
};

namespace brelto::search_index {
namespace {

// The one status text of a note: a text as it is, the first item of a list.
std::optional<std::string_view> status_text(const std::optional<vault::StringOrList>& status) {
  if (!status) return std::nullopt;
  if (const auto* text = std::get_if<std::string>(&*status)) return std::string_view(*text);
  // A list status keeps only its first item, and an empty list gives no status, the same as a
  // missing one.
  const auto& items = std::get<std::vector<std::string>>(*status);
  if (items.empty()) return std::nullopt;
  return std::string_view(items.front());
}

bool is_author_key(const std::string& key) {
  // Trimming before lower-casing lets keys such as " Author" or "AUTHOR" count as author keys too.
  const std::string_view trimmed = text::trim_white_space(key);
  return text::unicode_lowercase(trimmed) == "author";
}

void add_author(std::vector<FacetValue>& authors, std::unordered_set<std::string>& seen, std::string_view text) {
  auto value = facet_value_of(text);
  if (!value) return;
  // Duplicates are found by lower-cased key, so "Ann" followed by "ann" keeps only "Ann", the
  // first spelling met.
  if (!seen.insert(value->key).second) return;
  authors.push_back(std::move(*value));
}

std::vector<FacetValue> authors_of(const vault::PropertyMap& properties) {
  std::vector<FacetValue> authors;
  std::unordered_set<std::string> seen;
  // std::map keeps its keys in byte order already, which is the order the
  // author keys are taken in; the map's order never depends on the note's.
  for (const auto& [key, value] : properties) {
    if (!is_author_key(key)) continue;
    if (value.is_string()) {
      add_author(authors, seen, value.get_ref<const std::string&>());
    } else if (value.is_array()) {
      // List items that are not strings, such as numbers or nested lists, are skipped without
      // error.
      for (const auto& item : value) {
        if (item.is_string()) add_author(authors, seen, item.get_ref<const std::string&>());
      }
    }
  }
  return authors;
}

}  // namespace

std::optional<FacetValue> facet_value_of(std::string_view text) {
  const std::string_view trimmed = text::trim_white_space(text);
  // A value of white space only gives no facet, so no stored facet ever has an empty value.
  if (trimmed.empty()) return std::nullopt;
  return FacetValue{std::string(trimmed), text::unicode_lowercase(trimmed)};
}

DocFacets build_search_document(std::string_view text, std::optional<std::uint64_t> fallback_created,
                                std::optional<std::uint64_t> fallback_modified) {
  const vault::NoteParts note = vault::read_note_parts(text);
  return build_search_document(note, vault::parse_note_metadata(note), fallback_created, fallback_modified);
}

DocFacets build_search_document(const vault::NoteParts& note, const vault::NoteMetadata& metadata,
                                std::optional<std::uint64_t> fallback_created,
                                std::optional<std::uint64_t> fallback_modified) {
  const vault::NoteDates dates = vault::note_dates(note);

  DocFacets facets;
  // A frontmatter date wins even when a fallback is given; the fallback fills in only a missing
  // date.
  facets.created = dates.created ? dates.created : fallback_created;
  facets.modified = dates.modified ? dates.modified : fallback_modified;

  // Tags pass through normalize_tags first, and a tag that is empty after trimming is dropped
  // here.
  for (const std::string& tag : vault::normalize_tags(metadata.tags)) {
    if (auto value = facet_value_of(tag)) facets.tags.push_back(std::move(*value));
  }
  // facet_value_of can still refuse a status of white space only, and status then stays unset.
  if (const auto status = status_text(metadata.status)) facets.status = facet_value_of(*status);
  facets.authors = authors_of(metadata.properties);
  return facets;
}

std::string doc_facets_to_json(const DocFacets& facets) { return json::write_compact(facets); }

Result<DocFacets> doc_facets_from_json(std::string_view text) { return json::read<DocFacets>(text); }

namespace {

// These are bits of the leading present byte, each marking one optional field that appears later
// in the record.
constexpr unsigned char kHasStatus = 1;
constexpr unsigned char kHasCreated = 2;
constexpr unsigned char kHasModified = 4;

void put_value(std::string& out, const FacetValue& value) {
  // Each text is written as a u32 length followed by its bytes, the order that FacetReader::text
  // reads back.
  put_u32(out, static_cast<std::uint32_t>(value.value.size()));
  out.append(value.value);
  put_u32(out, static_cast<std::uint32_t>(value.key.size()));
  out.append(value.key);
}

void put_values(std::string& out, const std::vector<FacetValue>& values) {
  put_u32(out, static_cast<std::uint32_t>(values.size()));
  for (const FacetValue& value : values) put_value(out, value);
}

// Bounds-checked reads over one facets record.
class FacetReader {
 public:
  explicit FacetReader(std::string_view bytes) : bytes_(bytes) {}

  bool u8(unsigned char& value) {
    // at_ only moves forward after a size check, so it never exceeds bytes_.size() and this
    // subtraction cannot wrap.
    if (bytes_.size() - at_ < 1) return false;
    value = static_cast<unsigned char>(bytes_[at_++]);
    return true;
  }
  bool u32(std::uint32_t& value) {
    if (bytes_.size() - at_ < 4) return false;
    value = u32_at(bytes_, at_);
    at_ += 4;
    return true;
  }
  bool u64(std::uint64_t& value) {
    if (bytes_.size() - at_ < 8) return false;
    value = u64_at(bytes_, at_);
    at_ += 8;
    return true;
  }
  bool text(std::string_view& out) {
    std::uint32_t length = 0;
    // The length is checked against the bytes left before substr, so a length reaching past the
    // record fails instead of being clipped.
    if (!u32(length) || length > bytes_.size() - at_) return false;
    out = bytes_.substr(at_, length);
    // The position advances only after the UTF-8 check passes, so a failed text leaves at_ on its
    // length field's end.
    if (!is_valid_utf8(out)) return false;
    at_ += length;
    return true;
  }
  bool value(FacetValueView& out) { return text(out.value) && text(out.key); }
  bool values(std::vector<FacetValueView>& out) {
    std::uint32_t count = 0;
    // Each value takes at least its two lengths: a count the rest cannot
    // hold reserves nothing.
    if (!u32(count) || std::uint64_t{count} * 8 > bytes_.size() - at_) return false;
    // Example: with 20 bytes left, a count of 3 needs at least 24, so it fails before this resize;
    // a count of 2 passes the bound, and each value is still checked one by one.
    out.resize(count);
    for (FacetValueView& item : out) {
      if (!value(item)) return false;
    }
    return true;
  }
  // view_doc_facets returns this as its result, so bytes left over after the last field make the
  // record invalid.
  bool done() const { return at_ == bytes_.size(); }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

}  // namespace

std::string encode_doc_facets(const DocFacets& facets) {
  std::string out;
  unsigned char present = 0;
  if (facets.status) present |= kHasStatus;
  if (facets.created) present |= kHasCreated;
  if (facets.modified) present |= kHasModified;
  // The present byte comes first so that the reader knows which optional fields follow; the field
  // order below must match view_doc_facets.
  out.push_back(static_cast<char>(present));
  put_values(out, facets.tags);
  if (facets.status) put_value(out, *facets.status);
  put_values(out, facets.authors);
  if (facets.created) put_u64(out, *facets.created);
  if (facets.modified) put_u64(out, *facets.modified);
  return out;
}

bool view_doc_facets(std::string_view bytes, DocFacetsView& out) {
  FacetReader reader(bytes);
  // `out` is reused between calls, so the optionals are cleared here, while the lists are resized
  // by values and keep their capacity.
  out.status.reset();
  out.created.reset();
  out.modified.reset();
  unsigned char present = 0;
  // Any bit outside the three known ones rejects the record.
  if (!reader.u8(present) || (present & ~(kHasStatus | kHasCreated | kHasModified)) != 0) return false;
  if (!reader.values(out.tags)) return false;
  // emplace gives a fresh status to read into; if the read fails, the false return makes whatever
  // was partly filled meaningless.
  if ((present & kHasStatus) != 0 && !reader.value(out.status.emplace())) return false;
  if (!reader.values(out.authors)) return false;
  // One scratch value serves both dates, because each is copied into its optional right after it
  // is read.
  std::uint64_t date = 0;
  if ((present & kHasCreated) != 0) {
    if (!reader.u64(date)) return false;
    out.created = date;
  }
  if ((present & kHasModified) != 0) {
    if (!reader.u64(date)) return false;
    out.modified = date;
  }
  return reader.done();
}

std::optional<DocFacets> decode_doc_facets(std::string_view bytes) {
  DocFacetsView view;
  if (!view_doc_facets(bytes, view)) return std::nullopt;
  // Copies each view into owned strings so that the result no longer depends on `bytes` staying
  // alive.
  auto owned = [](const FacetValueView& value) { return FacetValue{std::string(value.value), std::string(value.key)}; };
  DocFacets facets;
  facets.tags.reserve(view.tags.size());
  for (const FacetValueView& tag : view.tags) facets.tags.push_back(owned(tag));
  if (view.status) facets.status = owned(*view.status);
  facets.authors.reserve(view.authors.size());
  for (const FacetValueView& author : view.authors) facets.authors.push_back(owned(author));
  facets.created = view.created;
  facets.modified = view.modified;
  return facets;
}

}  // namespace brelto::search_index
