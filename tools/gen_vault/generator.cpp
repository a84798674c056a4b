/*
 * Checks the output folder, builds the vault plan from the size profile and seed, then writes
 * folders, notes, attachments, side files and awkward files in that order through one VaultWriter.
 * The writer refuses a second file at a path it has already taken, creates each file exclusively,
 * sets its last-write time and adds it to the summary that is finally returned. Any failure stops
 * the run at once and is returned, and the files written up to that point stay on disk. Each note
 * is rendered on its own by index, so its text comes from its own stream.
 */
#include "gen_vault/generator.hpp"

#include <fcntl.h>
#include <fmt/core.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <system_error>

#include "gen_vault/note_writer.hpp"
#include "gen_vault/prose.hpp"
#include "gen_vault/side_files.hpp"
#include "gen_vault/vault_plan.hpp"

namespace brelto::gen_vault {

namespace {

namespace fs = std::filesystem;

// True when any folder on the path begins with a dot. ".trash/x.md" starts with '.', and
// "a/.git/x" contains "/.". A path with no slash lies at the root and counts as outside, so a root
// file such as ".DS_Store" is left to the name test in count.
bool inside_dot_folder(std::string_view relative) {
  const auto slash = relative.rfind('/');
  if (slash == std::string_view::npos) return false;
  const std::string_view folders = relative.substr(0, slash);
  return folders.starts_with('.') || folders.find("/.") != std::string_view::npos;
}

// The part after the last slash, or the whole path when there is none: "x/y/z.md" gives "z.md".
std::string_view file_name(std::string_view relative) {
  const auto slash = relative.rfind('/');
  return slash == std::string_view::npos ? relative : relative.substr(slash + 1);
}

class VaultWriter {
 public:
  explicit VaultWriter(fs::path root) : root_(std::move(root)) {}

  Status write(const GeneratedFile& file) {
    // The path is recorded before any disk work, so it stays taken even when a later step fails.
    if (!paths_.insert(file.path).second) {
      return fail(fmt::format("gen_vault: two files at {}", file.path));
    }
    const fs::path path = root_ / fs::path(file.path);
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error)
      return fail(
          fmt::format("gen_vault: cannot create {}: {}", path.parent_path().string(), error.message()));

    // O_EXCL makes the open fail when the file already exists, so nothing on disk is overwritten.
    // The process umask can still narrow mode 0644.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
      return fail(fmt::format("gen_vault: cannot create {}: {}", path.string(), std::strerror(errno)));
    std::size_t written = 0;
    // A write may take fewer bytes than asked, so the loop resumes from the bytes already written,
    // and a call cut short by a signal (EINTR) is retried.
    while (written < file.bytes.size()) {
      const ssize_t n = ::write(fd, file.bytes.data() + written, file.bytes.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        // errno is saved first because close may change it.
        const int cause = errno;
        ::close(fd);
        return fail(fmt::format("gen_vault: cannot write {}: {}", path.string(), std::strerror(cause)));
      }
      written += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) {
      return fail(fmt::format("gen_vault: cannot write {}: {}", path.string(), std::strerror(errno)));
    }
    // The Unix seconds become a sys_seconds point and are converted to the file clock, so the
    // stored time is the given Unix instant whatever epoch the file clock uses.
    fs::last_write_time(
        path,
        std::chrono::file_clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds{file.modified}}),
        error);
    if (error)
      return fail(fmt::format("gen_vault: cannot set the time of {}: {}", path.string(), error.message()));

    // Only a file that was fully written and given its time is counted.
    count(file);
    return {};
  }

  Status make_folder(const std::string& relative) {
    std::error_code error;
    fs::create_directories(root_ / fs::path(relative), error);
    if (error) return fail(fmt::format("gen_vault: cannot create {}: {}", relative, error.message()));
    return {};
  }

  GenerateSummary& summary() { return summary_; }

 private:
  // A path in a dot folder or a dot-led name counts as another file. After that, ".md" is a note
  // and ".png" or ".pdf" an attachment. The suffix tests are case-sensitive, so "x.MD" counts as
  // another file. total_bytes takes every file.
  void count(const GeneratedFile& file) {
    summary_.total_bytes += file.bytes.size();
    const std::string_view name = file_name(file.path);
    if (inside_dot_folder(file.path) || name.starts_with('.')) {
      ++summary_.other_files;
    } else if (name.ends_with(".md")) {
      ++summary_.markdown_files;
      summary_.markdown_bytes += file.bytes.size();
    } else if (name.ends_with(".png") || name.ends_with(".pdf")) {
      ++summary_.attachments;
    } else {
      ++summary_.other_files;
    }
  }

  fs::path root_;
  std::set<std::string> paths_;
  GenerateSummary summary_;
};

Status check_output_folder(const fs::path& out) {
  std::error_code error;
  if (!fs::exists(out, error)) {
    fs::create_directories(out, error);
    if (error) return fail(fmt::format("gen_vault: cannot create {}: {}", out.string(), error.message()));
    return {};
  }
  if (!fs::is_directory(out, error)) {
    return fail(fmt::format("gen_vault: {} is not a folder", out.string()));
  }
  // An error from the emptiness check is also reported as "not empty".
  if (!fs::is_empty(out, error) || error) {
    return fail(fmt::format("gen_vault: {} is not empty", out.string()));
  }
  return {};
}

}  // namespace

Result<GenerateSummary> generate_vault(const GenerateOptions& options) {
  if (auto checked = check_output_folder(options.out); !checked) return fail(checked.error());

  const SizeProfile& profile = size_profile(options.size);
  const VaultPlan plan = plan_vault(profile, options.seed);
  const LinkSource links(plan);
  VaultWriter writer(options.out);

  // Folders are made before any file, so a planned folder exists even when nothing is written into
  // it.
  for (const FolderPlan& folder : plan.folders) {
    if (auto made = writer.make_folder(folder.path); !made) return fail(made.error());
    ++writer.summary().folders;
    writer.summary().max_depth = std::max(writer.summary().max_depth, folder.depth);
  }
  for (std::size_t i = 0; i < plan.notes.size(); ++i) {
    const NotePlan& note = plan.notes[i];
    // A note's last-write time is its planned time plus index mod 97 seconds: note 100 gets 3
    // seconds more, and note 97 gets none.
    GeneratedFile file{join_relative(note.folder, note.stem + ".md"),
                       render_note(options.seed, i, note, links),
                       note.modified + static_cast<std::int64_t>(i % 97)};
    if (auto written = writer.write(file); !written) return fail(written.error());
  }
  for (const GeneratedFile& file : attachment_files(options.seed, plan)) {
    if (auto written = writer.write(file); !written) return fail(written.error());
  }
  for (const GeneratedFile& file : other_files(options.seed, profile, plan, links)) {
    if (auto written = writer.write(file); !written) return fail(written.error());
  }
  for (const GeneratedFile& file : awkward_files(options.seed, profile, links)) {
    if (auto written = writer.write(file); !written) return fail(written.error());
  }
  return writer.summary();
}

}  // namespace brelto::gen_vault
