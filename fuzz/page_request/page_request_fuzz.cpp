// The page's request URLs as the web view sends them: the path read out of
// the URL, percent-decoded and cut into candidate keys, then looked up and
// decoded from the embedded page files.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "page_data/embedded_page.hpp"
#include "platform/page_server.hpp"
#include "support/fuzz_support.hpp"

namespace platform = brelto::platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view uri = brelto::fuzz::as_text(data, size);
  static const platform::EmbeddedPageFiles files = brelto::page_data::embedded_page_files();

  const auto keys = platform::page_candidate_keys(uri);
  BRELTO_FUZZ_CHECK(keys.size() == 4);
  for (const std::string& key : keys) {
    BRELTO_FUZZ_CHECK(!key.empty() && key.front() == '/');
    BRELTO_FUZZ_CHECK(key.find("//") == std::string::npos);
    BRELTO_FUZZ_CHECK(key.find('\\') == std::string::npos);
  }
  BRELTO_FUZZ_CHECK(keys.back() == "/index.html");

  // Whatever is asked, the entry page or a file of the build answers.
  auto found = platform::find_page_file(files, uri);
  BRELTO_FUZZ_CHECK(found.has_value());
  BRELTO_FUZZ_CHECK(files.files().find(found->path) != nullptr);

  // The bytes as a stored stream: a broken one gives nothing, never a crash.
  (void)platform::decode_brotli_stream(uri);
  return 0;
}
