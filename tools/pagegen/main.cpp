// pagegen: turns a page build folder into the embedded page files: one blob
// of brotli streams (included by an assembler file with .incbin), a table
// source with the perfect-hash tables and script hashes, and a manifest of
// what it holds. The same input always gives the same bytes.
//
//   pagegen <page build folder> <output folder>

#include <brotli/encode.h>

#include <algorithm>
#include <limits>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "base/atomic_file.hpp"
#include "base/base64.hpp"
#include "base/digest.hpp"
#include "base/siphash.hpp"
#include "platform/page_files.hpp"

namespace fs = std::filesystem;
using brelto::platform::PhfDisplacement;

namespace {

constexpr std::uint64_t kFirstHashKey = 0xe207de9eb6020399ULL;
constexpr int kWindowBits = 22;
constexpr std::size_t kEntriesPerDisplacement = 5;

struct PageFile {
  std::string path;  // "/index.html"
  std::string content;
  std::string stored;
};

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "pagegen: %s\n", message.c_str());
  std::exit(1);
}

// The streaming encoder, so that every stream (an empty file's too) declares
// the 22-bit window; the one-shot call writes a 16-bit header for no input.
std::string compress(const std::string& content) {
  BrotliEncoderState* encoder = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
  if (!encoder) die("brotli could not start");
  BrotliEncoderSetParameter(encoder, BROTLI_PARAM_QUALITY, BROTLI_MAX_QUALITY);
  BrotliEncoderSetParameter(encoder, BROTLI_PARAM_LGWIN, kWindowBits);
  BrotliEncoderSetParameter(encoder, BROTLI_PARAM_SIZE_HINT, static_cast<std::uint32_t>(std::min<std::size_t>(content.size(), 1u << 30)));
  std::string out;
  std::size_t available_in = content.size();
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(content.data());
  std::uint8_t block[65536];
  while (true) {
    std::size_t available_out = sizeof block;
    std::uint8_t* next_out = block;
    if (!BrotliEncoderCompressStream(encoder, BROTLI_OPERATION_FINISH, &available_in, &next_in, &available_out, &next_out, nullptr)) {
      die("brotli could not compress a file");
    }
    out.append(reinterpret_cast<const char*>(block), sizeof block - available_out);
    if (BrotliEncoderIsFinished(encoder)) break;
  }
  BrotliEncoderDestroyInstance(encoder);
  return out;
}

// The window a stream's header declares (RFC 7932, section 9.1).
int declared_window(std::string_view stream) {
  if (stream.empty()) return -1;
  const unsigned bits = static_cast<unsigned char>(stream[0]) | (stream.size() > 1 ? static_cast<unsigned char>(stream[1]) << 8 : 0);
  if ((bits & 1) == 0) return 16;
  const unsigned n = (bits >> 1) & 7;
  if (n != 0) return 17 + static_cast<int>(n);
  const unsigned m = (bits >> 4) & 7;
  return m == 0 ? 17 : (m == 1 ? -1 : 8 + static_cast<int>(m));
}

std::string csp_hash(std::string_view text) {
  const std::string hex = brelto::sha256_hex(text);
  std::string raw;
  for (std::size_t i = 0; i < hex.size(); i += 2) raw += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return "'sha256-" + brelto::base64_encode(raw) + "'";
}

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The texts of the script elements without a `src` attribute.
std::vector<std::string> inline_scripts(const std::string& html) {
  std::vector<std::string> scripts;
  const std::string folded = lower(html);
  std::size_t at = 0;
  while ((at = folded.find("<script", at)) != std::string::npos) {
    const std::size_t after_name = at + 7;
    if (after_name < folded.size() && folded[after_name] != '>' && !std::isspace(static_cast<unsigned char>(folded[after_name]))) {
      at = after_name;
      continue;
    }
    const std::size_t tag_end = folded.find('>', after_name);
    if (tag_end == std::string::npos) break;
    const std::string attributes = folded.substr(after_name, tag_end - after_name);
    bool has_src = false;
    for (std::size_t p = attributes.find("src"); p != std::string::npos; p = attributes.find("src", p + 3)) {
      const bool starts = p == 0 || std::isspace(static_cast<unsigned char>(attributes[p - 1]));
      std::size_t q = p + 3;
      while (q < attributes.size() && std::isspace(static_cast<unsigned char>(attributes[q]))) ++q;
      const bool ends = q >= attributes.size() || attributes[q] == '=' || std::isspace(static_cast<unsigned char>(attributes[q])) || attributes[q] == '/';
      if (starts && ends) has_src = true;
    }
    const std::size_t close = folded.find("</script", tag_end + 1);
    if (close == std::string::npos) break;
    if (!has_src) scripts.push_back(html.substr(tag_end + 1, close - tag_end - 1));
    at = close + 8;
  }
  return scripts;
}

struct Hashes {
  std::uint32_t g, f1, f2;
};

Hashes hashes_of(std::string_view path, std::uint64_t key) {
  const brelto::SipHash128 h = brelto::siphash13_128(path, brelto::SipKey{0, key});
  return {static_cast<std::uint32_t>(h.first >> 32), static_cast<std::uint32_t>(h.first),
          static_cast<std::uint32_t>(h.second)};
}

struct PerfectHash {
  std::uint64_t key = 0;
  std::vector<PhfDisplacement> displacements;
  std::vector<std::size_t> order;  // slot -> index into the keys
};

// Hash and displace: buckets by g, the largest first, each given the first
// (d1, d2) that puts all its keys in free slots.
// Slots are reached through 32-bit displacements: `arrange` keeps the key
// count within that range, so no size below can wrap.
std::optional<PerfectHash> try_arrange(const std::vector<std::string>& keys, std::uint64_t key) {
  const auto n = static_cast<std::uint32_t>(keys.size());
  const std::size_t buckets = (n + kEntriesPerDisplacement - 1) / kEntriesPerDisplacement;
  std::vector<Hashes> hashes;
  for (const auto& k : keys) hashes.push_back(hashes_of(k, key));
  std::vector<std::vector<std::size_t>> members(buckets);
  for (std::size_t i = 0; i < n; ++i) members[hashes[i].g % buckets].push_back(i);
  std::vector<std::size_t> bucket_order(buckets);
  for (std::size_t b = 0; b < buckets; ++b) bucket_order[b] = b;
  std::stable_sort(bucket_order.begin(), bucket_order.end(),
                   [&](std::size_t a, std::size_t b) { return members[a].size() > members[b].size(); });
  PerfectHash result;
  result.key = key;
  result.displacements.assign(buckets, {0, 0});
  std::vector<std::optional<std::size_t>> slots(n);
  std::vector<std::size_t> generation(n, 0);
  std::size_t current = 0;
  for (std::size_t bucket : bucket_order) {
    const auto& keys_in = members[bucket];
    bool placed = false;
    for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
        ++current;
        bool fits = true;
        std::vector<std::size_t> chosen;
        for (std::size_t index : keys_in) {
          const std::size_t slot = (d2 + hashes[index].f1 * d1 + hashes[index].f2) % n;
          if (slots[slot] || generation[slot] == current) {
            fits = false;
            break;
          }
          generation[slot] = current;
          chosen.push_back(slot);
        }
        if (!fits) continue;
        for (std::size_t i = 0; i < keys_in.size(); ++i) slots[chosen[i]] = keys_in[i];
        result.displacements[bucket] = {d1, d2};
        placed = true;
      }
    }
    if (!placed) return std::nullopt;
  }
  for (auto& slot : slots) result.order.push_back(*slot);
  // Every key must land in its own slot through the runtime's lookup.
  for (std::size_t slot = 0; slot < n; ++slot) {
    if (brelto::platform::phf_slot(keys[result.order[slot]], key, result.displacements, n) != slot) {
      die("perfect hash verification failed for " + keys[result.order[slot]]);
    }
  }
  return result;
}

PerfectHash arrange(const std::vector<std::string>& keys) {
  if (keys.empty()) return PerfectHash{kFirstHashKey, {}, {}};
  if (keys.size() > std::numeric_limits<std::uint32_t>::max()) die("too many files for the perfect hash");
  for (std::uint64_t attempt = 0; attempt < 64; ++attempt) {
    if (auto done = try_arrange(keys, kFirstHashKey + attempt * 0x9e3779b97f4a7c15ULL)) return *done;
  }
  die("no perfect hash found");
}

// A C++ string literal for any bytes: octal escapes stop after three digits,
// so no escape swallows the byte after it.
std::string literal(std::string_view bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f && c != '?') {
      out += static_cast<char>(c);
    } else {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\%03o", c);
      out += buffer;
    }
  }
  return out + "\"";
}

std::string view(std::string_view bytes) { return "std::string_view(" + literal(bytes) + ", " + std::to_string(bytes.size()) + ")"; }

void write_or_die(const fs::path& path, const std::string& bytes) {
  if (auto written = brelto::write_file_atomically(path, bytes); !written) die("cannot write " + path.string() + ": " + written.error().message());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) die("usage: pagegen <page build folder> <output folder>");
  const fs::path input = argv[1];
  const fs::path output = argv[2];
  std::error_code error;
  if (!fs::is_directory(input, error)) die("no page build folder at " + input.string());
  fs::create_directories(output, error);

  std::vector<PageFile> files;
  for (auto it = fs::recursive_directory_iterator(input, error); !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file()) continue;
    PageFile file;
    file.path = "/" + fs::relative(it->path(), input).generic_string();
    auto bytes = brelto::read_file(it->path());
    if (!bytes) die("cannot read " + it->path().string() + ": " + bytes.error().message());
    file.content = std::move(*bytes);
    files.push_back(std::move(file));
  }
  if (error) die("cannot list " + input.string() + ": " + error.message());
  std::sort(files.begin(), files.end(), [](const PageFile& a, const PageFile& b) { return a.path < b.path; });

  // Compression is most of the time; spread it over the cores.
  const unsigned workers = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  std::vector<std::future<void>> jobs;
  for (unsigned w = 0; w < workers; ++w) {
    jobs.push_back(std::async(std::launch::async, [&, w] {
      for (std::size_t i = w; i < files.size(); i += workers) files[i].stored = compress(files[i].content);
    }));
  }
  for (auto& job : jobs) job.get();

  std::vector<std::string> shared;
  std::map<std::string, std::vector<std::string>> html;
  std::uint64_t decoded_bytes = 0;
  std::uint64_t script_files = 0;
  for (const PageFile& file : files) {
    if (declared_window(file.stored) != kWindowBits) die("stream of " + file.path + " does not declare a 22-bit window");
    auto decoded = brelto::platform::decode_brotli_stream(file.stored);
    if (!decoded || *decoded != file.content) die("stream of " + file.path + " does not decode to its file");
    decoded_bytes += file.content.size();
    if (ends_with(file.path, ".js") || ends_with(file.path, ".mjs")) {
      ++script_files;
      shared.push_back(csp_hash(file.content));
    }
    if (ends_with(file.path, ".html")) {
      std::vector<std::string> hashes;
      for (const std::string& script : inline_scripts(file.content)) hashes.push_back(csp_hash(script));
      if (!hashes.empty()) html[file.path] = std::move(hashes);
    }
  }
  std::sort(shared.begin(), shared.end());
  shared.erase(std::unique(shared.begin(), shared.end()), shared.end());

  std::vector<std::string> file_keys;
  for (const PageFile& file : files) file_keys.push_back(file.path);
  const PerfectHash file_table = arrange(file_keys);
  std::vector<std::string> html_keys;
  for (auto& [path, hashes] : html) html_keys.push_back(path);
  const PerfectHash html_table = arrange(html_keys);

  // The blob: the streams in slot order.
  std::string blob;
  std::vector<std::size_t> offsets;
  for (std::size_t index : file_table.order) {
    offsets.push_back(blob.size());
    blob += files[index].stored;
  }
  const std::string blob_digest = brelto::sha256_hex(blob);
  std::string padded = blob.empty() ? std::string(1, '\0') : blob;
  write_or_die(output / "page.blob", padded);

  std::string assembler;
  assembler += "// Generated by pagegen: the page's brotli streams.\n";
  assembler += "  .section .rodata.brelto_page_blob,\"a\",@progbits\n";
  assembler += "  .globl brelto_page_blob\n  .type brelto_page_blob, @object\n  .balign 16\n";
  assembler += "brelto_page_blob:\n  .incbin \"page.blob\"\n";
  assembler += "  .size brelto_page_blob, " + std::to_string(padded.size()) + "\n";
  // The digest makes this text change with the blob, so a compiler cache
  // that hashes this file never serves an old blob.
  assembler += "  .section .rodata.brelto_page_blob_digest,\"a\",@progbits\n";
  assembler += "  .ascii \"" + blob_digest + "\"\n";
  assembler += "  .section .note.GNU-stack,\"\",@progbits\n";
  write_or_die(output / "page_blob.S", assembler);

  std::string table;
  table += "// Generated by pagegen from the page build; do not edit.\n";
  table += "#include \"page_data/embedded_page.hpp\"\n\n";
  table += "extern \"C\" const char brelto_page_blob[" + std::to_string(padded.size()) + "];\n\n";
  table += "namespace brelto::page_data {\n\nnamespace {\n\nusing namespace brelto::platform;\n\n";
  auto displacements = [&](const std::string& name, const PerfectHash& table_of) {
    if (table_of.displacements.empty()) return std::string();
    std::string out = "const PhfDisplacement " + name + "[] = {\n";
    for (auto& d : table_of.displacements) out += "    {" + std::to_string(d.d1) + "u, " + std::to_string(d.d2) + "u},\n";
    return out + "};\n";
  };
  table += displacements("kFileDisplacements", file_table);
  if (!files.empty()) {
    table += "const PageFileEntry kFiles[] = {\n";
    for (std::size_t slot = 0; slot < file_table.order.size(); ++slot) {
      const PageFile& file = files[file_table.order[slot]];
      table += "    {" + view(file.path) + ", std::string_view(brelto_page_blob + " + std::to_string(offsets[slot]) + ", " +
               std::to_string(file.stored.size()) + ")},\n";
    }
    table += "};\n";
  }
  if (!shared.empty()) {
    table += "const PageCspHash kSharedHashes[] = {\n";
    for (auto& hash : shared) table += "    {CspHashKind::Script, " + view(hash) + "},\n";
    table += "};\n";
  }
  for (std::size_t slot = 0; slot < html_table.order.size(); ++slot) {
    table += "const PageCspHash kHtmlHashes" + std::to_string(slot) + "[] = {\n";
    for (auto& hash : html[html_keys[html_table.order[slot]]]) table += "    {CspHashKind::Script, " + view(hash) + "},\n";
    table += "};\n";
  }
  table += displacements("kHtmlDisplacements", html_table);
  if (!html_keys.empty()) {
    table += "const PageHtmlHashes kHtml[] = {\n";
    for (std::size_t slot = 0; slot < html_table.order.size(); ++slot) {
      table += "    {" + view(html_keys[html_table.order[slot]]) + ", kHtmlHashes" + std::to_string(slot) + "},\n";
    }
    table += "};\n";
  }
  auto span_of = [](bool present, const std::string& name, const std::string& type) {
    return present ? "std::span<const " + type + ">(" + name + ")" : "std::span<const " + type + ">()";
  };
  char key_text[32];
  std::snprintf(key_text, sizeof key_text, "0x%016llxULL", static_cast<unsigned long long>(file_table.key));
  char html_key_text[32];
  std::snprintf(html_key_text, sizeof html_key_text, "0x%016llxULL", static_cast<unsigned long long>(html_table.key));
  table += "\n}  // namespace\n\nEmbeddedPageFiles embedded_page_files() {\n  return EmbeddedPageFiles(\n";
  table += "      PathPerfectHashMap<PageFileEntry>{" + std::string(key_text) + ", " +
           span_of(!files.empty(), "kFileDisplacements", "PhfDisplacement") + ", " +
           span_of(!files.empty(), "kFiles", "PageFileEntry") + "},\n";
  table += "      " + span_of(!shared.empty(), "kSharedHashes", "PageCspHash") + ",\n";
  table += "      PathPerfectHashMap<PageHtmlHashes>{" + std::string(html_key_text) + ", " +
           span_of(!html_keys.empty(), "kHtmlDisplacements", "PhfDisplacement") + ", " +
           span_of(!html_keys.empty(), "kHtml", "PageHtmlHashes") + "});\n}\n\n";

  nlohmann::ordered_json manifest;
  manifest["files"] = files.size();
  std::uint64_t stored_bytes = blob.size();
  manifest["stored_bytes"] = stored_bytes;
  manifest["decoded_bytes"] = decoded_bytes;
  manifest["script_files"] = script_files;
  manifest["shared_hashes"] = shared.size();
  manifest["file_displacements"] = file_table.displacements.size();
  nlohmann::ordered_json html_json = nlohmann::ordered_json::object();
  for (auto& [path, hashes] : html) html_json[path] = hashes;
  manifest["html_hashes"] = html_json;
  nlohmann::ordered_json paths = nlohmann::ordered_json::array();
  for (const PageFile& file : files) {
    paths.push_back({{"path", file.path}, {"bytes", file.content.size()}, {"stored", file.stored.size()},
                     {"sha256", brelto::sha256_hex(file.content)}});
  }
  manifest["entries"] = paths;
  const std::string manifest_text = manifest.dump(1);
  table += "std::string_view page_manifest_json() {\n  static const char kManifest[] = " + literal(manifest_text) +
           ";\n  return std::string_view(kManifest, sizeof kManifest - 1);\n}\n\n}  // namespace brelto::page_data\n";
  write_or_die(output / "page_table.cpp", table);
  write_or_die(output / "page_manifest.json", manifest_text + "\n");
  std::printf("pagegen: %zu files, %llu bytes stored for %llu\n", files.size(),
              static_cast<unsigned long long>(stored_bytes), static_cast<unsigned long long>(decoded_bytes));
  return 0;
}
