// The record codec over records of every shape: flat ones, optionals,
// lists, maps, nested records, enums, untagged codecs and free JSON values.
// The first byte picks the record; the rest is the text.
//
// Whatever reads must write back to text that reads again to the same
// record, through the text form (compact and pretty) and the value form.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/record.hpp"
#include "logging/log_status_record.hpp"
#include "menu/menu_events.hpp"
#include "note_file/tripwire_record.hpp"
#include "search_index/facet_summary_record.hpp"
#include "search/search_filter_record.hpp"
#include "settings/settings.hpp"
#include "settings/settings_store.hpp"
#include "shell/window_state/window_frame.hpp"
#include "startup_trace/startup_trace.hpp"
#include "support/fuzz_support.hpp"
#include "vault/entries/vault_entry.hpp"
#include "vault/git_ignore/folder_tree_record.hpp"
#include "vault_doctor/audit_entry_record.hpp"
#include "vault_doctor/health_record.hpp"
#include "vault_doctor/journal_records.hpp"
#include "vault_lifecycle/vault_list_record.hpp"

namespace json = brelto::json;

namespace {

// Each record type takes the same path: the prefix read, the full read, and then three ways of
// writing and reading again. Every later read is judged by writing it compact again and matching
// the first compact text. A failed read only has to give a non-empty error.
template <class T>
void check_record(std::string_view text) {
  std::size_t end = 0;
  // read_prefix may stop before the end of the text, but the end offset it reports must never pass
  // the text's size.
  if (auto prefix = json::read_prefix<T>(text, end)) BRELTO_FUZZ_CHECK(end <= text.size());

  auto read = json::read<T>(text);
  if (!read) {
    BRELTO_FUZZ_CHECK(!read.error().empty());
    return;
  }
  // This compact text is what every later comparison uses; the records themselves are never
  // compared with ==.
  const std::string compact = json::write_compact(*read);

  auto again = json::read<T>(compact);
  BRELTO_FUZZ_CHECK(again.has_value());
  BRELTO_FUZZ_CHECK(json::write_compact(*again) == compact);

  // The pretty writer's added spacing must not change what the reader builds, so its compact
  // writing equals the first one.
  auto from_pretty = json::read<T>(json::write_pretty(*read));
  BRELTO_FUZZ_CHECK(from_pretty.has_value());
  BRELTO_FUZZ_CHECK(json::write_compact(*from_pretty) == compact);

  auto from_value = json::from_value<T>(json::to_value(*read));
  BRELTO_FUZZ_CHECK(from_value.has_value());
  BRELTO_FUZZ_CHECK(json::write_compact(*from_value) == compact);

  // The same text through the strict parser and the value form reads too.
  if (auto parsed = json::parse(text)) {
    // Here only success is required; the record read from the parsed value is not compared with
    // the compact text.
    auto by_value = json::from_value<T>(*parsed);
    BRELTO_FUZZ_CHECK(by_value.has_value());
  }
}

// Settings go through their own file reader and writer instead of the generic codec, and the
// reread record is compared with == rather than by its text.
void check_settings(std::string_view text) {
  auto read = brelto::settings::read_settings_text(text);
  if (!read) return;
  const std::string file = brelto::settings::settings_file_text(*read);
  auto again = brelto::settings::read_settings_text(file);
  BRELTO_FUZZ_CHECK(again.has_value());
  BRELTO_FUZZ_CHECK(*again == *read);
  // Text the settings reader took must also be accepted from the value form whenever the strict
  // parser reads it.
  if (auto parsed = json::parse(text)) BRELTO_FUZZ_CHECK(brelto::settings::read_settings_value(*parsed).has_value());
}

// The note entry has a hand-written writer beside the codec's; both must
// produce text that reads back to the same entry.
void check_vault_entries(std::string_view text) {
  // The single entry and the list are both tried on the same text, independently. Either, both or
  // neither may read.
  if (auto entry = brelto::vault::parse_vault_entry_json(text)) {
    std::string out;
    brelto::vault::write_vault_entry_json(out, *entry);
    auto again = brelto::vault::parse_vault_entry_json(out);
    BRELTO_FUZZ_CHECK(again.has_value());
    BRELTO_FUZZ_CHECK(json::write_compact(*again) == json::write_compact(*entry));
  }
  if (auto entries = brelto::vault::parse_vault_entries_json(text)) {
    std::string out;
    brelto::vault::write_vault_entries_json(out, *entries);
    auto again = brelto::vault::parse_vault_entries_json(out);
    BRELTO_FUZZ_CHECK(again.has_value());
    // The count is checked before the compact texts are compared.
    BRELTO_FUZZ_CHECK(again->size() == entries->size());
    BRELTO_FUZZ_CHECK(json::write_compact(*again) == json::write_compact(*entries));
  }
}

// A free JSON value must reach a fixed point after one pass: dumping the reparsed dump gives the
// same text.
void check_value(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed) return;
  const std::string dumped = parsed->dump();
  auto again = json::parse(dumped);
  BRELTO_FUZZ_CHECK(again.has_value());
  BRELTO_FUZZ_CHECK(again->dump() == dumped);
}

}  // namespace

// The selector is data[0] % 18. For example, byte 19 gives 1 and checks the Settings record, and
// byte 36 gives 0 and checks the settings file path.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  brelto::fuzz::quiet_logging();
  // An empty input has no selector byte, so it returns before data[0] is read.
  if (size == 0) return 0;
  const std::string_view text = brelto::fuzz::as_text(data + 1, size - 1);
  switch (data[0] % 18) {
    case 0: check_settings(text); break;
    case 1: check_record<brelto::settings::Settings>(text); break;
    case 2: check_record<brelto::vault_lifecycle::VaultList>(text); break;
    case 3: check_vault_entries(text); break;
    case 4: check_record<brelto::vault::VaultEntry>(text); break;
    case 5: check_record<brelto::shell::window_state::PersistedWindowState>(text); break;
    case 6: check_record<brelto::search::SearchFilter>(text); break;
    case 7: check_record<brelto::search_index::SearchFacets>(text); break;
    case 8: check_record<brelto::vault_doctor::AuditEntry>(text); break;
    case 9: check_record<brelto::vault_doctor::Entry>(text); break;
    case 10: check_record<brelto::vault_doctor::NoteHealthSnapshot>(text); break;
    case 11: check_record<brelto::note_file::TextRunMetrics>(text); break;
    case 12: check_record<brelto::vault::FolderNode>(text); break;
    case 13: check_record<brelto::logging::LogStatus>(text); break;
    // A nested standard type with no project record tests the codec's own list, optional and map
    // handling.
    case 14: check_record<std::vector<std::optional<std::map<std::string, std::int32_t>>>>(text); break;
    case 16: check_record<brelto::menu::MenuStateUpdate>(text); break;
    case 17: check_record<brelto::startup_trace::StartupMilestone>(text); break;
    default: check_value(text); break;
  }
  return 0;
}
