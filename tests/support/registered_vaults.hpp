#pragma once
// Real vault folders registered in a temp configuration folder, and the log
// lines the checks write.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log/log.hpp"
#include "support/config_sandbox.hpp"
#include "support/log_capture.hpp"
#include "support/temp_folder.hpp"
#include "vault_lifecycle/vault_list.hpp"

namespace brelto::test_support {

// `active` (the active vault), `other` (registered), `outside` (a folder in
// no vault) under one temp folder; nothing is registered until a test says.
class RegisteredVaults : public ::testing::Test {
 protected:
  RegisteredVaults() {
    std::filesystem::create_directories(active_);
    std::filesystem::create_directories(other_);
    std::filesystem::create_directories(outside_);
  }

  void register_vaults(std::vector<std::string> paths, std::optional<std::string> active,
                       std::vector<std::string> hidden = {}) {
    vault_lifecycle::VaultList list;
    for (auto& path : paths) list.vaults.push_back({"Vault", std::move(path), {}, {}, {}, {}});
    list.active_vault = std::move(active);
    list.hidden_defaults = std::move(hidden);
    ASSERT_TRUE(vault_lifecycle::write_vault_list(list));
  }
  // The usual setup: both vaults registered, `active` active.
  void register_both() { register_vaults({active_.string(), other_.string()}, active_.string()); }

  std::vector<LogRecord> log_lines() { return log_.take(); }

  ConfigSandbox config_;
  TempFolder tmp_{"brelto-boundary"};
  std::filesystem::path active_ = tmp_ / "active";
  std::filesystem::path other_ = tmp_ / "other";
  std::filesystem::path outside_ = tmp_ / "outside";
  ScopedLogCapture log_;
};

}  // namespace brelto::test_support
