/*
 * Makes sure a repository has a usable git author identity and reports the one in effect.
 * ensure_git_author_identity first drops a legacy local identity. It then writes the default name
 * and address locally where no configuration source sets one. resolve_git_author_identity asks git
 * for GIT_AUTHOR_IDENT and adds where the address comes from and whether the local identity
 * differs from the global one. Every step runs git in `folder`, and any failure to run git ends
 * the whole resolution with an error.
 */
#include "git/git_author.hpp"

#include <string>
#include <vector>

#include "git/git_runner.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace brelto::git {
namespace {

namespace fs = std::filesystem;

std::string trimmed_stdout(const GitRun& run) {
  std::string decoded = text::utf8_lossy(run.stdout_bytes);
  return std::string(text::trim_white_space(decoded));
}

std::string check_config_error(std::string_view key, const std::string& runner_text) {
  return "Failed to check git config " + std::string(key) + ": " + runner_text;
}

// `git config <key>` without a scope: the value in effect from every
// configuration source; nothing when no source sets a non-empty one.
Result<std::optional<std::string>> effective_config(const fs::path& folder, std::string_view key) {
  auto run = git_output(folder, {"config", std::string(key)});
  if (!run) return fail(check_config_error(key, run.error()));
  // git config exits non-zero when the key is unset, which counts as no value rather than an
  // error.
  if (!run->succeeded()) return std::optional<std::string>{};
  std::string value = trimmed_stdout(*run);
  if (value.empty()) return std::optional<std::string>{};
  return std::optional<std::string>{std::move(value)};
}

Status remove_legacy_identity(const fs::path& folder) {
  auto email = read_identity_config(folder, ConfigScope::Local, "user.email");
  if (!email) return fail(std::move(email.error()));
  // Only a local address equal to the legacy one triggers cleanup; any other local identity is
  // left alone.
  if (*email != kLegacyAuthorEmail) return {};
  if (auto unset = run_git_checked(folder, {"config", "--local", "--unset-all", "user.email"}); !unset) return unset;
  auto name = read_identity_config(folder, ConfigScope::Local, "user.name");
  if (!name) return fail(std::move(name.error()));
  // The name is unset only when it is still the default, so a name the user chose stays even
  // though the legacy address goes.
  if (*name == kDefaultAuthorName) return run_git_checked(folder, {"config", "--local", "--unset-all", "user.name"});
  return {};
}

Status ensure_default(const fs::path& folder, std::string_view key, std::string_view value) {
  auto current = effective_config(folder, key);
  if (!current) return fail(std::move(current.error()));
  // An address equal to the legacy one still gets a local default written over it, even when it
  // comes from the global or system scope.
  bool needed = !current->has_value() || (key == "user.email" && **current == kLegacyAuthorEmail);
  if (!needed) return {};
  return run_git_checked(folder, {"config", "--local", std::string(key), std::string(value)});
}

// The name and address of `git var GIT_AUTHOR_IDENT` ("Name <addr> 1700000000
// +0100"): the address lies between the last ">" and the last "<" before it.
Result<std::pair<std::string, std::string>> parse_author_ident(std::string_view ident) {
  auto close = ident.rfind('>');
  if (close == std::string_view::npos) return fail("Failed to parse git author identity");
  // Searching only before the last ">" keeps any earlier "<" in the name: "Name <addr> 1 +0100"
  // gives name "Name" and address "addr".
  auto open = ident.substr(0, close).rfind('<');
  if (open == std::string_view::npos) return fail("Failed to parse git author identity");
  std::string name(text::trim_white_space(ident.substr(0, open)));
  std::string email(text::trim_white_space(ident.substr(open + 1, close - open - 1)));
  if (name.empty() || email.empty()) return fail("Failed to parse git author identity");
  return std::pair{std::move(name), std::move(email)};
}

std::string source_of_scope(std::string_view scope) {
  if (scope == "local" || scope == "worktree") return "repository";
  if (scope == "global") return "global";
  if (scope == "system") return "system";
  // The command scope holds values given on the git command line with -c.
  if (scope == "command") return "environment";
  return "unknown";
}

// Where the address in effect comes from: the configuration scope that
// sets it, or the environment when git uses another address than the one
// configured.
Result<std::string> email_source(const fs::path& folder, const std::string& email) {
  // The default address is reported as "fallback" without asking git where it is set.
  if (email == kDefaultAuthorEmail) return std::string("fallback");
  auto run = git_output(folder, {"config", "--show-scope", "--get", "user.email"});
  if (!run) return fail(check_config_error("user.email", run.error()));
  if (!run->succeeded()) return std::string("unknown");
  std::string output = text::utf8_lossy(run->stdout_bytes);
  std::string_view line = output;
  // Only the first output line counts, with a trailing carriage return dropped. It reads
  // "scope<TAB>value", so "local\taddr" becomes "repository".
  line = line.substr(0, line.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  line = text::trim_white_space(line);
  auto tab = line.find('\t');
  if (tab == std::string_view::npos) return std::string("unknown");
  std::string_view scope = line.substr(0, tab);
  std::string_view value = text::trim_white_space(line.substr(tab + 1));
  if (scope.empty() || value.empty()) return std::string("unknown");
  // A configured address other than the one git uses means something outside the configuration,
  // such as GIT_AUTHOR_EMAIL, overrides it.
  if (value != email) return std::string("environment");
  return source_of_scope(scope);
}

Result<std::optional<std::string>> local_over_global_warning(const fs::path& folder) {
  std::optional<std::string> none;
  auto local_name = read_identity_config(folder, ConfigScope::Local, "user.name");
  if (!local_name) return fail(std::move(local_name.error()));
  auto local_email = read_identity_config(folder, ConfigScope::Local, "user.email");
  if (!local_email) return fail(std::move(local_email.error()));
  // Without both a local name and a local address there is no full local identity to compare, so
  // no warning is given.
  if (!*local_name || !*local_email) return none;
  auto global_name = read_identity_config(folder, ConfigScope::Global, "user.name");
  if (!global_name) return fail(std::move(global_name.error()));
  auto global_email = read_identity_config(folder, ConfigScope::Global, "user.email");
  if (!global_email) return fail(std::move(global_email.error()));
  if (!*global_name || !*global_email) return none;
  // The warning fires when either the name or the address differs; identical pairs need none.
  if (**local_name != **global_name || **local_email != **global_email) {
    return std::optional<std::string>{"local_overrides_global"};
  }
  return none;
}

}  // namespace

Result<std::optional<std::string>> read_identity_config(const std::filesystem::path& folder, ConfigScope scope,
                                                        std::string_view key) {
  const char* scope_option = scope == ConfigScope::Local ? "--local" : "--global";
  auto run = git_output(folder, {"config", scope_option, std::string(key)});
  if (!run) return fail(check_config_error(key, run.error()));
  // When that scope has no value, git exits non-zero, and this is reported as none, not as an
  // error.
  if (!run->succeeded()) return std::optional<std::string>{};
  std::string value = trimmed_stdout(*run);
  if (value.empty()) return std::optional<std::string>{};
  return std::optional<std::string>{std::move(value)};
}

Status ensure_git_author_identity(const std::filesystem::path& folder) {
  // The legacy cleanup runs first so that the effective address checked next no longer sees a
  // removed local legacy value.
  if (auto cleaned = remove_legacy_identity(folder); !cleaned) return cleaned;
  if (auto name = ensure_default(folder, "user.name", kDefaultAuthorName); !name) return name;
  return ensure_default(folder, "user.email", kDefaultAuthorEmail);
}

Result<GitAuthorIdentity> resolve_git_author_identity(const std::filesystem::path& folder) {
  if (auto ensured = ensure_git_author_identity(folder); !ensured) return fail(std::move(ensured.error()));

  constexpr std::string_view kResolveFailed = "Failed to resolve git author identity: ";
  auto run = git_output(folder, {"var", "GIT_AUTHOR_IDENT"});
  if (!run) return fail(std::string(kResolveFailed) + run.error());
  if (!run->succeeded()) {
    std::string detail = git_stderr_text(*run);
    // Git's standard error text is preferred; standard output stands in when it is empty.
    if (detail.empty()) detail = git_stdout_text(*run);
    return fail(std::string(kResolveFailed) + detail);
  }
  auto parsed = parse_author_ident(trimmed_stdout(*run));
  if (!parsed) return fail(std::move(parsed.error()));

  GitAuthorIdentity identity;
  identity.name = std::move(parsed->first);
  identity.email = std::move(parsed->second);
  auto source = email_source(folder, identity.email);
  if (!source) return fail(std::move(source.error()));
  identity.source = std::move(*source);
  auto warning = local_over_global_warning(folder);
  if (!warning) return fail(std::move(warning.error()));
  identity.warning = std::move(*warning);
  return identity;
}

}  // namespace brelto::git
