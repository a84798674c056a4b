/*
 * Reads a vault's note cache in two ways. read_vault_cache reads and parses the file on every
 * call. load_vault_cache first asks held_cache for a record whose identity matches the file's
 * current one; otherwise it maps, parses and then holds the result. Each gives a fingerprint or an
 * expectation that writers compare with the file before they replace it.
 */
#include "vault/cache/cache_read.hpp"

#include <algorithm>

#include <fmt/core.h>

#include "base/siphash.hpp"
#include "json/record.hpp"
#include "paths/path_forms.hpp"
#include "paths/path_key.hpp"
#include "vault/cache/cache_bytes.hpp"
#include "vault/cache/held_cache.hpp"
#include "vault/cache/vault_cache_path.hpp"

namespace brelto::vault::cache {

Result<std::optional<std::string>> read_cache_bytes(const std::filesystem::path& file) {
  auto bytes = read_cache_file(file);
  if (!bytes) return tl::unexpected(std::move(bytes.error()));
  // A missing file gives the empty optional; the buffer's bytes are copied into a string.
  if (!*bytes) return std::optional<std::string>();
  return std::optional<std::string>((*bytes)->view());
}

CacheFingerprint cache_fingerprint(std::string_view bytes) {
  const std::uint64_t len = bytes.size();
  char prefix[8];
  // The length goes first as eight little-endian bytes, so 300 bytes give 0x2c, 0x01 and six zero
  // bytes; files of different lengths never hash the same input.
  for (int i = 0; i < 8; ++i) prefix[i] = static_cast<char>((len >> (8 * i)) & 0xff);
  SipHasher13 hasher;
  hasher.update(std::string_view(prefix, sizeof prefix));
  hasher.update(bytes);
  return CacheFingerprint{len, hasher.finish()};
}

Result<VaultCache> parse_vault_cache(std::string_view bytes) {
  // json::read<VaultCache> with room made for the entries first: growing a
  // list of tens of thousands of entries one reallocation at a time costs
  // more than the parse of their text. An entry takes a few hundred bytes,
  // so the estimate rarely falls short; unused room is never touched.
  json::detail::TextSource source(bytes);
  VaultCache cache;
  // Reserves one entry per 256 bytes, capped at 1 << 20 entries, so a 4 MiB file reserves 16384
  // entries.
  cache.entries.reserve(std::min<std::size_t>(bytes.size() / 256, 1u << 20));
  // Text left after the record fails in finish, just as malformed JSON fails in read.
  if (!json::Codec<VaultCache>::read(source, cache) || !source.finish()) return fail(source.take_error());
  return cache;
}

CacheReadOutcome read_vault_cache(const std::filesystem::path& vault) {
  const std::filesystem::path file = vault_cache_path(vault);
  CacheReadOutcome outcome;
  auto bytes = read_cache_file(file);
  if (!bytes) {
    outcome.kind = CacheReadOutcome::Kind::ReadFailed;
    outcome.message = std::move(bytes.error());
    return outcome;
  }
  // With no file, the outcome keeps its default kind, Missing.
  if (!*bytes) return outcome;
  auto parsed = parse_vault_cache((*bytes)->view());
  if (!parsed) {
    outcome.kind = CacheReadOutcome::Kind::ParseFailed;
    outcome.message = fmt::format("Failed to parse cache {}: {}", paths::path_to_text(file), parsed.error());
    return outcome;
  }
  outcome.kind = CacheReadOutcome::Kind::Loaded;
  outcome.cache = std::move(*parsed);
  // The fingerprint is taken over the same bytes that were parsed, so a writer can tell whether
  // the file changed since this read.
  outcome.fingerprint = cache_fingerprint((*bytes)->view());
  return outcome;
}

CacheExpectation cache_expectation_of(const MappedFile& mapped) {
  const FileIdentity identity = mapped.identity();
  if (identity_settled(identity)) return identity;
  // The identity is not yet settled, so the fingerprint of the mapped bytes is used instead.
  return cache_fingerprint(mapped.view());
}

LoadedCache load_vault_cache(const std::filesystem::path& vault) {
  const std::filesystem::path file = vault_cache_path(vault);
  LoadedCache loaded;
  if (auto now = file_identity(file)) {
    // A held record with the file's current identity is returned without opening the file.
    if (auto held = held_cache(file, *now)) {
      loaded.kind = CacheReadOutcome::Kind::Loaded;
      loaded.cache = std::move(held);
      loaded.expectation = *now;
      return loaded;
    }
  } else if (now.error() == std::errc::no_such_file_or_directory) {
    release_held_cache(file);
    return loaded;
  }
  // The identity comes from the descriptor the bytes are read through, so
  // it is the identity of exactly these bytes.
  auto mapped = map_file(file);
  if (!mapped) {
    // Each failure below releases the held record, so a failed read is never followed by a hit on
    // the old record.
    release_held_cache(file);
    if (mapped.error() == std::errc::no_such_file_or_directory) return loaded;
    loaded.kind = CacheReadOutcome::Kind::ReadFailed;
    loaded.message = fmt::format("Failed to read cache {}: {}", paths::path_to_text(file), mapped.error().message());
    return loaded;
  }
  auto parsed = parse_vault_cache(mapped->view());
  if (!parsed) {
    release_held_cache(file);
    loaded.kind = CacheReadOutcome::Kind::ParseFailed;
    loaded.message = fmt::format("Failed to parse cache {}: {}", paths::path_to_text(file), parsed.error());
    return loaded;
  }
  loaded.kind = CacheReadOutcome::Kind::Loaded;
  loaded.cache = std::make_shared<const VaultCache>(std::move(*parsed));
  loaded.expectation = cache_expectation_of(*mapped);
  // The record is held under the identity read through the mapping, which belongs to exactly the
  // bytes that were parsed.
  hold_cache(file, HeldCache{mapped->identity(), loaded.cache});
  return loaded;
}

bool vault_cache_is_stale(const VaultCache& cache, const std::filesystem::path& vault) {
  if (cache.version != current_cache_version) return true;
  // An empty vault_path passes for any vault; otherwise both paths are compared by
  // normalize_path_key.
  if (cache.vault_path.empty()) return false;
  return paths::normalize_path_key(cache.vault_path) != paths::normalize_path_key(paths::path_to_text(vault));
}

}  // namespace brelto::vault::cache
