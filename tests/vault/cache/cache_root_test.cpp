// SipHash-1-3, the cache root, temporary sibling names, the cache folder and
// the name of a vault's note cache file.
//
// The expected hash values were computed with a small independent
// reimplementation (Python), checked first against the SipHash paper's
// SipHash-2-4 vector (key 00..0f, message 00..0e → a129ca6149be45e5):
//
//   M = (1 << 64) - 1
//   def rotl(x, b): return ((x << b) | (x >> (64 - b))) & M
//   def rnd(v0, v1, v2, v3):
//       v0 = (v0 + v1) & M; v1 = rotl(v1, 13) ^ v0; v0 = rotl(v0, 32)
//       v2 = (v2 + v3) & M; v3 = rotl(v3, 16) ^ v2
//       v0 = (v0 + v3) & M; v3 = rotl(v3, 21) ^ v0
//       v2 = (v2 + v1) & M; v1 = rotl(v1, 17) ^ v2; v2 = rotl(v2, 32)
//       return v0, v1, v2, v3
//   def sip(msg, k0=0, k1=0, c=1, d=3):
//       v = [k0 ^ 0x736f6d6570736575, k1 ^ 0x646f72616e646f6d,
//            k0 ^ 0x6c7967656e657261, k1 ^ 0x7465646279746573]
//       n = len(msg); full = n - n % 8
//       for i in range(0, full, 8):
//           m = int.from_bytes(msg[i:i + 8], 'little')
//           v[3] ^= m
//           for _ in range(c): v = list(rnd(*v))
//           v[0] ^= m
//       last = int.from_bytes(msg[full:], 'little') | ((n & 0xff) << 56)
//       v[3] ^= last
//       for _ in range(c): v = list(rnd(*v))
//       v[0] ^= last; v[2] ^= 0xff
//       for _ in range(d): v = list(rnd(*v))
//       return v[0] ^ v[1] ^ v[2] ^ v[3]

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/siphash.hpp"
#include "cache_test_support.hpp"
#include "vault/cache/cache_root.hpp"
#include "vault/cache/vault_cache_path.hpp"

namespace brelto::vault::cache {
namespace {

namespace fs = std::filesystem;
using testing::CacheSandbox;
using testing::ScopedEnvVar;

std::string counting_bytes(std::size_t n) {
  std::string bytes;
  for (std::size_t i = 0; i < n; ++i) bytes.push_back(static_cast<char>(i));
  return bytes;
}

TEST(SipHash13, ReferenceVectorsUnderKey00To0f) {
  // Message i is the bytes 00, 01, ..., i-1: every tail length and the
  // step from one block to two.
  constexpr std::array<std::uint64_t, 17> expected{
      0xabac0158050fc4dcULL, 0xc9f49bf37d57ca93ULL, 0x82cb9b024dc7d44dULL, 0x8bf80ab8e7ddf7fbULL,
      0xcf75576088d38328ULL, 0xdef9d52f49533b67ULL, 0xc50d2b50c59f22a7ULL, 0xd3927d989bb11140ULL,
      0x369095118d299a8eULL, 0x25a48eb36c063de4ULL, 0x79de85ee92ff097fULL, 0x70c118c1f94dc352ULL,
      0x78a384b157b4d9a2ULL, 0x306f760c1229ffa7ULL, 0x605aa111c0f95d34ULL, 0xd320d86d2a519956ULL,
      0xcc4fdd1a7d908b66ULL};
  const SipKey key{0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};
  for (std::size_t n = 0; n < expected.size(); ++n) {
    EXPECT_EQ(siphash13(counting_bytes(n), key), expected[n]) << "length " << n;
  }
}

TEST(SipHash13, ZeroKeyValues) {
  EXPECT_EQ(siphash13(""), 0xd1fba762150c532cULL);
  EXPECT_EQ(siphash13("a"), 0x407448d2b89b1813ULL);
  EXPECT_EQ(siphash13("abcdefgh"), 0x3f7b849c0b8e35eaULL);
  EXPECT_EQ(siphash13("hello world"), 0xb1b1f2e707e4ac8aULL);
}

TEST(SipHash13, PiecesHashLikeTheWhole) {
  const std::string text = counting_bytes(40);
  const std::uint64_t whole = siphash13(text);
  for (std::size_t first = 0; first <= text.size(); ++first) {
    for (std::size_t second = first; second <= text.size(); second += 3) {
      SipHasher13 hasher;
      hasher.update(std::string_view(text).substr(0, first));
      hasher.update(std::string_view(text).substr(first, second - first));
      hasher.update(std::string_view(text).substr(second));
      ASSERT_EQ(hasher.finish(), whole) << first << " " << second;
    }
  }
}

TEST(CacheRoot, EnvironmentValueIsTakenAsItIs) {
  for (const std::string value : {"/some/where", "relative/cache", "~/cache", " spaced ", ""}) {
    ScopedEnvVar env("brelto_cache_dir", value);
    EXPECT_EQ(cache_root_dir(), fs::path(value)) << value;
  }
}

TEST(CacheRoot, ProfileFolderWhenTheVariableIsUnsetOrNotUtf8) {
  ScopedEnvVar home("HOME", "/home/someone");
  {
    ScopedEnvVar env("brelto_cache_dir", std::nullopt);
    EXPECT_EQ(cache_root_dir(), fs::path("/home/someone/.brelto/cache"));
  }
  {
    ScopedEnvVar env("brelto_cache_dir", std::string("/bad\xff"));
    EXPECT_EQ(cache_root_dir(), fs::path("/home/someone/.brelto/cache"));
  }
}

TEST(EnsureCacheParentDir, CreatesAncestorsAndReportsAFileInTheWay) {
  test_support::TempFolder temp;
  EXPECT_TRUE(ensure_cache_parent_dir(temp / "a" / "b" / "c.json"));
  EXPECT_TRUE(fs::is_directory(temp / "a" / "b"));
  EXPECT_TRUE(ensure_cache_parent_dir(temp / "a" / "b" / "c.json"));
  EXPECT_TRUE(ensure_cache_parent_dir("bare.json"));

  test_support::write_text_file(temp / "file", "x");
  auto blocked = ensure_cache_parent_dir(temp / "file" / "sub" / "c.json");
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().starts_with("Failed to create cache directory " + (temp / "file" / "sub").string() +
                                          ": "))
      << blocked.error();
}

TEST(VaultCachePath, HashOfThePathKeyInTheCacheRoot) {
  CacheSandbox sandbox;
  const fs::path expected = sandbox.cache_dir() / "5b50786d1a16df9f.json";
  // Slashes, trailing slashes and /private/tmp do not change the name.
  for (const char* vault : {"/tmp/v", "/tmp/v/", "\\tmp\\v", "/private/tmp/v"}) {
    EXPECT_EQ(vault_cache_path(vault), expected) << vault;
  }
  EXPECT_EQ(vault_cache_path("C:\\Notes"), sandbox.cache_dir() / "f6d453dc3713adb8.json");
  EXPECT_EQ(vault_cache_path("C:/Notes/"), sandbox.cache_dir() / "f6d453dc3713adb8.json");
  // Letter case does.
  EXPECT_EQ(vault_cache_path("c:\\notes"), sandbox.cache_dir() / "aca8013cd43b5b75.json");
}

TEST(VaultCachePath, NoLeadingZerosAndARelativeRootForAnEmptyVariable) {
  ScopedEnvVar env("brelto_cache_dir", "");
  EXPECT_EQ(vault_cache_path("/vaults/v30"), fs::path("f252576ff5e446f.json"));
}

}  // namespace
}  // namespace brelto::vault::cache
