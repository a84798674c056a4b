#pragma once
// A repository with a remote for the sync tests: a seed repository that
// pushed a first commit to the remote, and a clone of the remote (the
// vault's repository, tracking origin/main). The remote is a bare
// repository in the temp folder, or any URL the test gives (the HTTP test
// server's).
//
//   brelto::test_support::GitRemoteRepos repos;       // local bare remote
//   repos.seed_commit("notes/a.md", "changed\n");      // the remote moves on
//   repos.clone().git({"pull", "-q"});
//
// Links against brelto_app (platform/process.hpp).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/git_repo.hpp"
#include "support/temp_folder.hpp"

namespace brelto::test_support {

class GitRemoteRepos {
 public:
  // A bare repository of the temp folder as the remote.
  GitRemoteRepos() : GitRemoteRepos(std::nullopt) {}
  // `url` as the remote; it must take a push of a first commit on main.
  explicit GitRemoteRepos(std::optional<std::string> url) {
    if (url) {
      url_ = *url;
    } else {
      const auto bare = folder_ / "origin.git";
      run_git(folder_.path(), {"init", "-q", "--bare", "-b", "main", bare.string()});
      url_ = bare.string();
    }
    seed_.emplace(folder_ / "seed");
    seed_->write("base.md", "base\n");
    seed_->write("notes/base.md", "base\n");
    seed_->commit_all("base");
    seed_->git({"push", "-q", url_, "HEAD:refs/heads/main"});
    const auto cloned = run_git(folder_.path(), {"clone", "-q", url_, (folder_ / "clone").string()});
    if (!cloned.status.success()) throw std::runtime_error("git clone failed: " + cloned.stderr_text);
    clone_.emplace(folder_ / "clone");
  }

  const std::string& url() const { return url_; }
  const TempFolder& folder() const { return folder_; }
  // The repository that pushes to the remote behind the clone's back.
  const GitRepo& seed() const { return *seed_; }
  // The vault's repository: a clone of the remote, main tracking origin/main.
  const GitRepo& clone() const { return *clone_; }

  // Writes a file in the seed, commits it and pushes it to the remote's main.
  std::string seed_commit(const std::filesystem::path& relative, std::string_view text,
                          const std::string& message = "seed change") const {
    seed_->write(relative, text);
    const std::string id = seed_->commit_all(message);
    seed_->git({"push", "-q", url_, "HEAD:refs/heads/main"});
    return id;
  }
  // Writes a file in the clone and commits it there (not pushed).
  std::string clone_commit(const std::filesystem::path& relative, std::string_view text,
                           const std::string& message = "local change") const {
    clone_->write(relative, text);
    return clone_->commit_all(message);
  }

 private:
  TempFolder folder_{"brelto-git-remote"};
  std::string url_;
  std::optional<GitRepo> seed_;
  std::optional<GitRepo> clone_;
};

}  // namespace brelto::test_support
