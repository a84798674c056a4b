// Signatures made by the minisign program, checked by the updater.

#include <gtest/gtest.h>

#include <string>

#include "app_updater/minisign.hpp"
#include "base/base64.hpp"
#include "platform/update_sources.hpp"
#include "support/minisign_signer.hpp"

namespace brelto::app_updater {
namespace {

// Both signers are created once for the whole suite and freed after it, so key generation is not
// repeated per test. `other_` supplies a second, unrelated key pair.
class MinisignTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    signer_ = new test_support::MinisignSigner();
    other_ = new test_support::MinisignSigner();
  }
  static void TearDownTestSuite() {
    delete signer_;
    delete other_;
  }
  // A public key that fails to parse is reported as a non-fatal failure, and an empty key is
  // returned so the calling test can still run.
  static MinisignPublicKey key_of(const test_support::MinisignSigner& signer) {
    auto key = read_minisign_public_key(signer.public_key());
    EXPECT_TRUE(key) << key.error();
    return key.value_or(MinisignPublicKey{});
  }

  static test_support::MinisignSigner* signer_;
  static test_support::MinisignSigner* other_;
  // The length is given explicitly because the literal holds a zero byte, which would otherwise
  // end the string early.
  const std::string package_ = std::string("MZ\x90\x00 installer bytes", 21);
};
test_support::MinisignSigner* MinisignTest::signer_ = nullptr;
test_support::MinisignSigner* MinisignTest::other_ = nullptr;

TEST_F(MinisignTest, PrehashedAndLegacySignaturesOfTheKeyVerify) {
  EXPECT_TRUE(verify_minisign(package_, signer_->sign(package_), key_of(*signer_)));
  // The `true` argument asks for the legacy form, as the loop in the next test names it. An empty
  // package must verify as well.
  EXPECT_TRUE(verify_minisign(package_, signer_->sign(package_, true), key_of(*signer_)));
  EXPECT_TRUE(verify_minisign("", signer_->sign(""), key_of(*signer_)));
}

TEST_F(MinisignTest, AnyChangeIsRefused) {
  const auto key = key_of(*signer_);
  for (bool legacy : {false, true}) {
    const std::string signature = signer_->sign(package_, legacy);
    std::string changed = package_;
    // Flipping a single bit of one byte is enough to break the match. Appending a byte or checking
    // against the other signer's key fails too, the latter with its own message.
    changed[3] ^= 1;
    EXPECT_EQ(verify_minisign(changed, signature, key).error(), "the signature does not match the package");
    EXPECT_FALSE(verify_minisign(package_ + "x", signature, key));
    EXPECT_EQ(verify_minisign(package_, signature, key_of(*other_)).error(), "the signature was made with another key");
  }
  // The trusted comment is covered by the global signature.
  auto file = *base64_decode(signer_->sign(package_, false, "timestamp:1 file:a"));
  const auto at = file.find("file:a");
  ASSERT_NE(at, std::string::npos);
  // "file:" is five characters long, so `at + 5` is the "a", which is changed to "b" while the
  // package bytes stay untouched.
  file[at + 5] = 'b';
  EXPECT_EQ(verify_minisign(package_, base64_encode(file), key).error(),
            "the signature's trusted comment does not match it");
  EXPECT_EQ(verify_minisign(package_, "not base64!", key).error(), "the signature is not a minisign signature");
  // Valid base64 whose content is only a comment line and a too-short line is still refused.
  EXPECT_FALSE(verify_minisign(package_, base64_encode("untrusted comment: x\nAAAA\n"), key));
}

TEST_F(MinisignTest, PublicKeyAsAFileOrAsItsKeyLine) {
  const auto file = *base64_decode(signer_->public_key());
  // The key line is the second line of the decoded public-key file. Read alone, it must yield the
  // same key as the whole file.
  const auto line_start = file.find('\n') + 1;
  const auto line = file.substr(line_start, file.find('\n', line_start) - line_start);
  auto from_line = read_minisign_public_key(line);
  ASSERT_TRUE(from_line) << from_line.error();
  EXPECT_EQ(from_line->key, key_of(*signer_).key);
  // The built-in key's form; a generated key's own comment names its id
  // without leading zeros, so its length varies.
  EXPECT_EQ(platform::built_in_update_sources().public_key.size(), 152u);
  // An empty string, a short base64 string and a comment with no key line all give the same error.
  for (const std::string& bad : {std::string(""), std::string("AAAA"), base64_encode("untrusted comment: only\n")}) {
    EXPECT_EQ(read_minisign_public_key(bad).error(), "the updater's public key is not a minisign public key");
  }
  EXPECT_TRUE(read_minisign_public_key(platform::built_in_update_sources().public_key));
}

}  // namespace
}  // namespace brelto::app_updater
