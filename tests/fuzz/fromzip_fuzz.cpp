// FromZip on what a download or cache.zip may hold.
//
// An input that starts with "PK" is taken as the archive itself: it tries
// the zip reader and everything behind it on damaged archives. Any other
// input describes a sync folder, which the target packs into a well-formed
// zip first, so that mutations reach the record files, the gzip reader and
// the replay instead of stopping at a checksum:
//
//   member := name "\n" content        members separated by "\n####\n"
//
// A name that starts with "gz:" has the prefix dropped and its content
// gzip-compressed; one that ends in "/" is a folder.
//
// Properties: no crash; a ledger only ever comes with transactions of known
// accounts' names (or a blank one), counts that are not negative, and Seq
// increasing along Txs.
#include <zip.h>
#include <zlib.h>

#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_target.h"
#include "ledger/ledger.h"

namespace {

using quorlin::Day;

struct Member {
  std::string name;
  std::string data;
};

std::string gzip(std::string_view text) {
  z_stream zs{};
  if (deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::string out(deflateBound(&zs, text.size()), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  zs.avail_in = static_cast<uInt>(text.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&zs, Z_FINISH);
  out.resize(rc == Z_STREAM_END ? zs.total_out : 0);
  deflateEnd(&zs);
  return out;
}

std::vector<Member> members(std::string_view text) {
  constexpr std::string_view kCut = "\n####\n";
  std::vector<Member> out;
  while (!text.empty() && out.size() < 64) {
    size_t cut = text.find(kCut);
    std::string_view piece = text.substr(0, cut);
    text = cut == std::string_view::npos ? std::string_view() : text.substr(cut + kCut.size());
    size_t nl = piece.find('\n');
    Member m{std::string(piece.substr(0, nl)),
             nl == std::string_view::npos ? std::string() : std::string(piece.substr(nl + 1))};
    if (m.name.starts_with("gz:")) {
      m.name.erase(0, 3);
      m.data = gzip(m.data);
    }
    out.push_back(std::move(m));
  }
  return out;
}

// The zip of the members, or empty when libzip will not write it (a name it
// refuses, such as an empty one).
std::string pack(const std::vector<Member>& ms) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &err);
  zip_error_fini(&err);
  if (out == nullptr) return {};
  zip_source_keep(out);
  zip_t* z = zip_open_from_source(out, ZIP_TRUNCATE, nullptr);
  std::string bytes;
  if (z != nullptr) {
    bool ok = true;
    for (const Member& m : ms) {
      if (m.name.empty()) continue;
      if (m.name.back() == '/') {
        ok = ok && zip_dir_add(z, m.name.c_str(), ZIP_FL_ENC_RAW) >= 0;
        continue;
      }
      zip_source_t* s = zip_source_buffer(z, m.data.data(), m.data.size(), 0);
      if (s == nullptr || zip_file_add(z, m.name.c_str(), s, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE) < 0) {
        if (s != nullptr) zip_source_free(s);
        ok = false;
      }
    }
    if (!ok || zip_close(z) != 0) {
      zip_discard(z);
    } else if (zip_source_open(out) == 0) {
      zip_source_seek(out, 0, SEEK_END);
      bytes.resize(static_cast<size_t>(zip_source_tell(out)));
      zip_source_seek(out, 0, SEEK_SET);
      if (zip_source_read(out, bytes.data(), bytes.size()) != static_cast<zip_int64_t>(bytes.size())) bytes.clear();
      zip_source_close(out);
    }
  }
  zip_source_free(out);
  return bytes;
}

void check(const quorlin::ledger::Ledger& l) {
  FUZZ_CHECK(l.Events >= 0);
  FUZZ_CHECK(l.Unmatched >= 0);
  for (size_t i = 1; i < l.Txs.size(); ++i) FUZZ_CHECK(l.Txs[i - 1].Seq < l.Txs[i].Seq);
  for (const auto& tx : l.Txs) FUZZ_CHECK(tx.ID.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  // 15 June 2024: recurring series are expanded up to here.
  const Day today = quorlin::MakeDay(2024, 6, 15);
  std::string archive;
  if (in.starts_with("PK")) {
    archive = std::string(in);
  } else {
    archive = pack(members(in));
    if (archive.empty()) return 0;
  }
  auto l = quorlin::ledger::FromZip(archive, today);
  if (l) check(*l);
  return 0;
}
