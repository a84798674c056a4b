/*
 * Produces the non-note files of a vault from one OtherFiles stream. First come
 * profile.other_files side files spread over the planned folders, each of a kind set by its index.
 * Then come notes in dot folders, workspace and store files, and a dot-named note at the root.
 * Every file draws from the same stream in a fixed order, so adding or moving a file changes the
 * bytes of each later one. Nothing touches the disk here: the list is returned for writing.
 */
#include <array>
#include <string_view>

#include "gen_vault/binary_files.hpp"
#include "gen_vault/markdown_writer.hpp"
#include "gen_vault/rng.hpp"
#include "gen_vault/side_files.hpp"
#include "gen_vault/time_text.hpp"
#include "gen_vault/word_pools.hpp"

namespace brelto::gen_vault {

namespace {

using std::string_literals::operator""s;

std::string random_bytes(Rng& rng, std::size_t size) {
  std::string bytes;
  bytes.reserve(size);
  // Each byte is a separate draw of 0..255, so the stream moves on once per byte.
  for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>(rng.below(256));
  return bytes;
}

std::string csv_text(Rng& rng) {
  // A header, then 3 to 60 rows. Fields are joined with bare commas and never quoted.
  std::string text = "date,title,amount,owner\n";
  const auto rows = rng.between(3, 60);
  for (std::int64_t i = 0; i < rows; ++i) {
    text += date_text(rng.between(kFirstInstant, kLastInstant)) + "," + phrase(rng, Language::English, 2) +
            "," + std::to_string(rng.between(1, 9999)) + "," + std::string(rng.pick(people())) + "\n";
  }
  return text;
}

// One file beside the notes; the name decides its kind.
GeneratedFile side_file(Rng& rng, const std::string& folder, std::size_t index) {
  const std::string n = std::to_string(index);
  GeneratedFile file;
  // index % 9 picks the kind, so index 11 gives "settings 11.json" and index 14 gives "backup
  // 14.tar.gz". Names carry the index, so no two side files share a path.
  switch (index % 9) {
    case 0:
      file.path = join_relative(folder, "export " + n + ".csv");
      file.bytes = csv_text(rng);
      break;
    case 1:
      file.path = join_relative(folder, "readme " + n + ".txt");
      file.bytes = phrase(rng, Language::English, 40) + "\n" + phrase(rng, Language::Turkish, 20) + "\n";
      break;
    case 2:
      file.path = join_relative(folder, "settings " + n + ".json");
      file.bytes = "{\"name\": \"" + phrase(rng, Language::English, 2) +
                   "\", \"enabled\": true, \"count\": " + std::to_string(rng.below(100)) + "}\n";
      break;
    case 3:
      file.path = join_relative(folder, "compose " + n + ".yml");
      file.bytes = "name: " + phrase(rng, Language::English, 1) + "\nservices:\n  web:\n    image: nginx\n";
      break;
    case 4:
      // The upper-case extension sets "config 4.YML" apart from the lower-case ".yml" of case 3.
      file.path = join_relative(folder, "config " + n + ".YML");
      file.bytes = "name: upper case extension\n";
      break;
    case 5:
      file.path = join_relative(folder, "backup " + n + ".tar.gz");
      // Three fixed header bytes, then 64 to 4096 random ones.
      file.bytes = "\x1f\x8b\x08"s + random_bytes(rng, static_cast<std::size_t>(rng.between(64, 4096)));
      break;
    case 6:
      file.path = join_relative(folder, "script " + n + ".py");
      file.bytes = "import sys\n\nfor line in sys.stdin:\n    print(line.strip())\n";
      break;
    case 7:
      file.path = join_relative(folder, "data " + n + ".bin");
      file.bytes = random_bytes(rng, static_cast<std::size_t>(rng.between(16, 2048)));
      break;
    default:
      // Only index 8 becomes "Makefile". Later files of this kind, such as 17, become "tasks
      // 17.sh" but keep the Makefile text.
      file.path = join_relative(folder, index == 8 ? std::string("Makefile") : "tasks " + n + ".sh");
      file.bytes = "all:\n\t@echo notes " + n + "\n";
      break;
  }
  return file;
}

}  // namespace

std::vector<GeneratedFile> other_files(std::uint64_t seed, const SizeProfile& profile, const VaultPlan& plan,
                                       const LinkSource& links) {
  Rng rng = Rng::stream(seed, Stream::OtherFiles, 0);
  std::vector<GeneratedFile> files;
  for (std::size_t i = 0; i < profile.other_files; ++i) {
    // Spread over the folders; a Makefile at most once per folder.
    const std::string folder = plan.folders[(i * 7 + 3) % plan.folders.size()].path;
    GeneratedFile file = side_file(rng, folder, i);
    // The time is drawn after the contents, so each file takes its draws in that order.
    file.modified = rng.between(kFirstInstant, kLastInstant);
    files.push_back(std::move(file));
  }

  // The dot folders hold notes and files of their own; scans skip them all.
  auto dot_note = [&](const std::string& path) {
    GeneratedFile file;
    file.path = path;
    file.bytes = "---\ntags: [hidden]\n---\n# Should never be listed\n\n" +
                 render_block(rng, Language::English, links);
    file.modified = rng.between(kFirstInstant, kLastInstant);
    files.push_back(std::move(file));
  };
  // One hidden note per planned dot folder, then fixed ones in .trash and in .brelto two folders
  // deep.
  for (const std::string& folder : plan.dot_folders) {
    dot_note(folder + "/Hidden note.md");
  }
  dot_note(".trash/Deleted note.md");
  dot_note(".trash/Deleted note 2.md");
  dot_note(".brelto/templates/Daily template.md");
  files.push_back(
      GeneratedFile{".brelto/workspace.json", "{\"open\":[\"Inbox.md\"],\"pinned\":[]}\n", kFirstInstant});
  // The adjacent literals join into one, and the s suffix makes a std::string of all eight bytes.
  // As a C string it would stop at the leading null byte.
  const std::string store_header =
      "\x00\x00\x00\x01"
      "Bud1"s;
  // The store files, the workspace file and .hidden.md all take kFirstInstant rather than a drawn
  // time.
  files.push_back(GeneratedFile{".DS_Store", store_header + random_bytes(rng, 512), kFirstInstant});
  files.push_back(
      GeneratedFile{"attachments/.DS_Store", store_header + random_bytes(rng, 256), kFirstInstant});
  files.push_back(GeneratedFile{".hidden.md", "# A dot file\n\nNever listed.\n", kFirstInstant});
  return files;
}

}  // namespace brelto::gen_vault
