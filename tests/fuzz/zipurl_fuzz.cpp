// ZipURL on any text the user may put in "dropbox_url".
//
// Properties: no crash; a link that is accepted comes back as one that
// ZipURL accepts again and leaves as it is (the rewrite is idempotent), with
// "dl" set exactly once to 1 and no control character that could split a
// request line.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_target.h"
#include "net/fetch.h"

namespace {

// The pieces of a query named "dl", as they stand.
std::vector<std::string_view> dlPieces(std::string_view query) {
  std::vector<std::string_view> out;
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    if (piece == "dl" || piece.starts_with("dl=")) out.push_back(piece);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view link(reinterpret_cast<const char*>(data), size);
  auto url = quorlin::net::ZipURL(link);
  if (!url) {
    FUZZ_CHECK(url.error().Text() == "dropbox_url is not a valid link");
    return 0;
  }
  for (char c : *url) {
    auto u = static_cast<unsigned char>(c);
    FUZZ_CHECK(u >= 0x20 && u != 0x7f);
  }
  auto again = quorlin::net::ZipURL(*url);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(*again == *url);
  std::string_view query = *url;
  query = query.substr(0, query.find('#'));
  FUZZ_CHECK(query.find('?') != std::string_view::npos);
  query = query.substr(query.find('?') + 1);
  auto dl = dlPieces(query);
  FUZZ_CHECK(dl.size() == 1 && dl[0] == "dl=1");
  return 0;
}
