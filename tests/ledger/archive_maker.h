// Sync archives made in memory, for the ledger's tests and benchmarks: zip
// files written with libzip, gzip record files written with zlib.
#pragma once

#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorlin::ledger::fixture {

struct Member {
  std::string name;
  std::string data;
  bool directory = false;
  int32_t method = ZIP_CM_DEFLATE;  // ZIP_CM_STORE keeps the bytes as they are
};

// The bytes of a zip archive holding the members in order.
inline std::string Zip(const std::vector<Member>& members) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &err);
  zip_source_keep(out);
  zip_t* z = zip_open_from_source(out, ZIP_TRUNCATE, &err);
  if (z == nullptr) throw std::runtime_error("zip_open_from_source");
  for (const Member& m : members) {
    if (m.directory) {
      if (zip_dir_add(z, m.name.c_str(), ZIP_FL_ENC_UTF_8) < 0) throw std::runtime_error("zip_dir_add");
      continue;
    }
    zip_source_t* s = zip_source_buffer(z, m.data.data(), m.data.size(), 0);
    zip_int64_t i = zip_file_add(z, m.name.c_str(), s, ZIP_FL_ENC_UTF_8);
    if (i < 0) throw std::runtime_error("zip_file_add " + m.name);
    zip_set_file_compression(z, static_cast<zip_uint64_t>(i), m.method, 1);
  }
  if (zip_close(z) != 0) throw std::runtime_error("zip_close");
  zip_source_open(out);
  zip_source_seek(out, 0, SEEK_END);
  std::string bytes(static_cast<size_t>(zip_source_tell(out)), '\0');
  zip_source_seek(out, 0, SEEK_SET);
  zip_source_read(out, bytes.data(), bytes.size());
  zip_source_close(out);
  zip_source_free(out);
  return bytes;
}

// The zip archive with the uncompressed size of every member, in the central
// directory and in the local headers, replaced by `claim`. The archive must
// be one that Zip made (no comment, no zip64 records).
inline std::string ClaimSize(std::string zip, uint32_t claim) {
  auto get = [&](size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(zip.at(at + i));
    return v;
  };
  auto put = [&](size_t at) {
    for (int i = 0; i < 4; ++i) zip.at(at + i) = static_cast<char>(claim >> (8 * i));
  };
  const size_t end = zip.size() - 22;
  if (get(end, 4) != 0x06054b50) throw std::runtime_error("ClaimSize: no end of central directory");
  size_t at = get(end + 16, 4);
  for (uint32_t n = get(end + 10, 2); n > 0; --n) {
    if (get(at, 4) != 0x02014b50) throw std::runtime_error("ClaimSize: bad central directory");
    put(at + 24);
    put(get(at + 42, 4) + 22);
    at += 46 + get(at + 28, 2) + get(at + 30, 2) + get(at + 32, 2);
  }
  return zip;
}

// A gzip stream of text.
inline std::string Gzip(std::string_view text, int level = Z_DEFAULT_COMPRESSION) {
  z_stream zs{};
  if (deflateInit2(&zs, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  std::string out(deflateBound(&zs, text.size()), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  zs.avail_in = static_cast<uInt>(text.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  if (deflate(&zs, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// The text of a record file: each stamp and body followed by "*~*".
inline std::string RecordFile(const std::vector<std::pair<std::string, std::string>>& records) {
  std::string out;
  for (const auto& [stamp, body] : records) out += stamp + "*~*" + body + "*~*";
  return out;
}

// A sync archive of one gzip record file in a deflated member: text that
// repeats shrinks twice, as an attacker would pack it.
inline std::string Packed(const std::vector<std::pair<std::string, std::string>>& records) {
  return Zip({{.name = "1", .data = Gzip(RecordFile(records), Z_BEST_COMPRESSION)}});
}

// The body of an add of a daily expense series from 2024-01-01 to 2099-01-01:
// 5,000 occurrences, the most a series has.
inline std::string DailySeries(std::string_view category, std::string_view note) {
  std::string body = R"({"entity":"Transaction","action":0,"type":"Expense","date":"2024-01-01","categoryName":")";
  body.append(category);
  body += R"(","amount":1,"note":")";
  body.append(note);
  body += R"(","recurring":true,"occurrenceNumber":1,"recurringType":"daily","endDate":"2099-01-01"})";
  return body;
}

}  // namespace quorlin::ledger::fixture
