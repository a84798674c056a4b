// fonts_manifest: writes `fonts-manifest.json` from the installed font
// packages, so every size and digest is that of the published file.
//
//   fonts_manifest <node_modules folder> <output file>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/atomic_file.hpp"
#include "base/digest.hpp"
#include "fonts/manifest_record.hpp"
#include "json/record.hpp"

namespace {

namespace fs = std::filesystem;
using brelto::fonts::FontFamily;
using brelto::fonts::FontFile;
using brelto::fonts::FontsManifest;

struct FamilySource {
  const char* id;
  std::vector<std::string> local_names;
  const char* pkg;
  const char* version;
  // The file name of subset `n` in weight or style `w`.
  std::string (*file_name)(int n, int w);
  bool sorted_by_name;
};

constexpr int kWeights[] = {400, 700};

std::string noto_sans(int n, int w) { return "noto-sans-sc-" + std::to_string(n) + "-" + std::to_string(w) + "-normal.woff2"; }
std::string noto_serif(int n, int w) {
  return "noto-serif-sc-" + std::to_string(n) + "-" + std::to_string(w) + "-normal.woff2";
}
std::string wenkai(int n, int w) {
  return std::string("lxgwwenkai-") + (w == 400 ? "regular" : "bold") + "-subset-" + std::to_string(n) + ".woff2";
}

std::vector<int> subset_numbers() {
  std::vector<int> numbers;
  for (int n = 4; n <= 6; ++n) numbers.push_back(n);
  for (int n = 21; n <= 91; ++n) numbers.push_back(n);
  for (int n = 97; n <= 119; ++n) numbers.push_back(n);
  return numbers;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fonts_manifest <node_modules folder> <output file>\n");
    return 2;
  }
  const fs::path modules = argv[1];
  const fs::path output = argv[2];

  const std::vector<FamilySource> sources = {
      {"noto-sans-sc", {"Noto Sans SC", "Source Han Sans SC"}, "@fontsource/noto-sans-sc", "5.3.0", noto_sans, true},
      {"source-han-serif", {"Source Han Serif SC", "Noto Serif SC"}, "@fontsource/noto-serif-sc", "5.3.0", noto_serif, true},
      {"lxgw-wenkai", {"LXGW WenKai"}, "lxgw-wenkai-webfont", "1.7.0", wenkai, false},
  };

  FontsManifest manifest;
  manifest.mirrors = {
      "https://registry.npmmirror.com/{pkg}/{version}/files/{path}",
      "https://cdn.jsdelivr.net/npm/{pkg}@{version}/{path}",
      "https://unpkg.com/{pkg}@{version}/{path}",
  };
  for (const auto& source : sources) {
    manifest.families.push_back(FontFamily{source.id, source.local_names});
    std::vector<std::string> names;
    // Weight (or style) first for the Kai family, whose list runs by number
    // within each style; the Noto lists are sorted by name as text.
    for (int weight : kWeights) {
      for (int n : subset_numbers()) names.push_back(source.file_name(n, weight));
    }
    if (source.sorted_by_name) std::sort(names.begin(), names.end());
    for (const auto& name : names) {
      const std::string path = "files/" + name;
      auto bytes = brelto::read_file(modules / source.pkg / path);
      if (!bytes) {
        std::fprintf(stderr, "fonts_manifest: cannot read %s/%s: %s\n", source.pkg, path.c_str(),
                     bytes.error().message().c_str());
        return 1;
      }
      manifest.files.push_back(FontFile{source.id, name, source.pkg, source.version, path, bytes->size(),
                                        brelto::sha256_hex(*bytes)});
    }
  }

  const std::string text = brelto::json::write_pretty(manifest) + "\n";
  // Left alone when unchanged, so what depends on it is not rebuilt.
  if (auto old = brelto::read_file(output); old && *old == text) return 0;
  if (auto written = brelto::write_file_atomically(output, text); !written) {
    std::fprintf(stderr, "fonts_manifest: cannot write %s: %s\n", output.c_str(), written.error().message().c_str());
    return 1;
  }
  return 0;
}
