/*
 * Runs the built pagegen tool as a child process on a generated page build and checks what it
 * writes to the output folder. write_build lays out the input, run_pagegen launches the tool with
 * input and output folders, and manifest_of reads back page_manifest.json for the counts. Each
 * test uses its own temporary folder, so runs never share files.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include "base/atomic_file.hpp"
#include "platform/process.hpp"
#include "support/temp_folder.hpp"

namespace brelto::tools_test {

// Defined in pagegen_path.cpp, the only file compiled with the build-folder macro.
std::string_view pagegen_path();

namespace {

namespace fs = std::filesystem;

// Launches the tool as `pagegen <input> <output>` and waits up to 120 seconds. If the launch
// itself fails, the failure is recorded and a default ProcessOutput is returned, so callers check
// a value instead of dereferencing an empty result.
platform::ProcessOutput run_pagegen(const fs::path& input, const fs::path& output) {
  platform::ProcessOptions launch;
  launch.argv = {std::string(pagegen_path()), input.string(), output.string()};
  auto run = platform::run_to_completion(launch, {}, std::chrono::seconds(120));
  EXPECT_TRUE(run) << run.error();
  return run ? *run : platform::ProcessOutput{};
}

// A page build of `count` files in nested folders, some sharing a name
// with another hash, one of them an HTML file with two inline scripts.
void write_build(const fs::path& root, int count) {
  fs::create_directories(root / "assets" / "deep");
  for (int i = 0; i < count; ++i) {
    // Every third file (i = 0, 3, 6, …) goes into the nested folder, so both folder levels hold
    // scripts.
    const fs::path folder = i % 3 == 0 ? root / "assets" / "deep" : root / "assets";
    // The stem repeats every 50 files while the -h part stays unique. For example, i = 0 gives
    // deep/chunk-0-h0.mjs and i = 50 gives assets/chunk-0-h50.js. Every fourth file is .mjs.
    const std::string name = "chunk-" + std::to_string(i % 50) + "-h" + std::to_string(i) + (i % 4 == 0 ? ".mjs" : ".js");
    ASSERT_TRUE(write_file_atomically(folder / name, "export const v" + std::to_string(i) + " = " + std::to_string(i * 7) + ";\n"));
  }
  ASSERT_TRUE(write_file_atomically(root / "index.html",
                                    "<html><head><script>window.a = 1;</script><SCRIPT type=\"module\" src=\"/x.js\"></SCRIPT>"
                                    "<script data-src=\"y\">window.b = 2;</script></head></html>"));
}

// A missing manifest parses as "{}" after the failed expectation, so no parse exception is raised
// on an empty string.
nlohmann::json manifest_of(const fs::path& output) {
  auto text = read_file(output / "page_manifest.json");
  EXPECT_TRUE(text);
  return nlohmann::json::parse(text ? *text : "{}");
}

TEST(PagegenTest, ALargeBuildIsArrangedWithADisplacementPairForEveryFiveFiles) {
  test_support::TempFolder folder{"brelto-pagegen"};
  write_build(folder.path() / "page", 250);
  const auto run = run_pagegen(folder.path() / "page", folder.path() / "out");
  ASSERT_TRUE(run.status.success()) << run.stderr_text;
  const auto manifest = manifest_of(folder.path() / "out");
  // 250 scripts plus index.html.
  EXPECT_EQ(manifest["files"], 251);
  // One per five of the 251 files, rounded up.
  EXPECT_EQ(manifest["file_displacements"], 51);
  EXPECT_EQ(manifest["script_files"], 250);
  EXPECT_EQ(manifest["shared_hashes"], 250);
  // Inline scripts only: the element with `src` has no hash, `data-src` is no `src`.
  ASSERT_EQ(manifest["html_hashes"]["/index.html"].size(), 2u);
  // The three generated artifacts besides the manifest.
  for (const char* file : {"page.blob", "page_blob.S", "page_table.cpp"}) {
    EXPECT_TRUE(fs::exists(folder.path() / "out" / file)) << file;
  }
}

// Two runs into separate folders must match byte for byte in every output, manifest included.
TEST(PagegenTest, TheSameBuildGivesTheSameBytes) {
  test_support::TempFolder folder{"brelto-pagegen"};
  write_build(folder.path() / "page", 40);
  ASSERT_TRUE(run_pagegen(folder.path() / "page", folder.path() / "one").status.success());
  ASSERT_TRUE(run_pagegen(folder.path() / "page", folder.path() / "two").status.success());
  for (const char* file : {"page.blob", "page_blob.S", "page_table.cpp", "page_manifest.json"}) {
    EXPECT_EQ(read_file(folder.path() / "one" / file), read_file(folder.path() / "two" / file)) << file;
  }
}

TEST(PagegenTest, AnEmptyBuildStillGivesTablesThatFindNothing) {
  test_support::TempFolder folder{"brelto-pagegen"};
  fs::create_directories(folder.path() / "page");
  const auto run = run_pagegen(folder.path() / "page", folder.path() / "out");
  ASSERT_TRUE(run.status.success()) << run.stderr_text;
  EXPECT_EQ(manifest_of(folder.path() / "out")["files"], 0);
}

// The tool reports a missing input folder with exit code 1 and a message on stderr, not a crash or
// timeout.
TEST(PagegenTest, AMissingBuildFolderFails) {
  test_support::TempFolder folder{"brelto-pagegen"};
  const auto run = run_pagegen(folder.path() / "nowhere", folder.path() / "out");
  EXPECT_EQ(run.status.code, 1);
  EXPECT_NE(run.stderr_text.find("no page build folder"), std::string::npos) << run.stderr_text;
}

}  // namespace
}  // namespace brelto::tools_test
