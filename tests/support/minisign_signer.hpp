#pragma once
// A minisign key pair of a test's own, made and used through the minisign
// program: its public key as the updater setting takes it, and signatures
// as update metadata carries them (the base64 of the .minisig file).

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/base64.hpp"
#include "platform/process.hpp"
#include "support/temp_folder.hpp"

namespace brelto::test_support {

class MinisignSigner {
 public:
  MinisignSigner() {
    run({"minisign", "-G", "-W", "-p", public_file().string(), "-s", secret_file().string()});
  }

  // The base64 text of the public-key file.
  std::string public_key() const { return base64_encode(read_text_file(public_file())); }

  // The base64 text of the signature file of `bytes`; `legacy` signs the
  // bytes themselves instead of their BLAKE2b-512 digest.
  std::string sign(std::string_view bytes, bool legacy = false, std::string_view trusted_comment = "") const {
    const auto message = folder_.path() / "message";
    write_text_file(message, bytes);
    std::filesystem::remove(message.string() + ".minisig");
    std::vector<std::string> argv{"minisign", "-S", "-s", secret_file().string(), "-m", message.string()};
    if (legacy) argv.push_back("-l");
    if (!trusted_comment.empty()) {
      argv.push_back("-t");
      argv.emplace_back(trusted_comment);
    }
    run(argv);
    return base64_encode(read_text_file(message.string() + ".minisig"));
  }

 private:
  std::filesystem::path public_file() const { return folder_.path() / "key.pub"; }
  std::filesystem::path secret_file() const { return folder_.path() / "key.sec"; }

  static void run(std::vector<std::string> argv) {
    platform::ProcessOptions invocation;
    invocation.argv = std::move(argv);
    auto done = platform::run_to_completion(invocation, {}, std::chrono::seconds(60));
    if (!done || !done->status.success()) {
      throw std::runtime_error("minisign failed: " + (done ? done->stderr_text : done.error()));
    }
  }

  TempFolder folder_{"brelto-minisign"};
};

}  // namespace brelto::test_support
