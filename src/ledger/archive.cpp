// Reading the sync archive: the zip's members, the gzip-or-plain record files
// inside it, and the cutting of their text into records.
#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

#include "base/unicode.h"
#include "ledger/replay.h"

namespace quorlin::ledger {
namespace {

constexpr std::string_view kSeparator = "*~*";

struct zipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
using zipPtr = std::unique_ptr<zip_t, zipCloser>;

struct fileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using filePtr = std::unique_ptr<zip_file_t, fileCloser>;

// The most room a buffer gets before anything is read into it. Sizes that
// an archive declares only ever size this first step.
constexpr size_t kFirstStep = size_t{64} << 10;

std::string zipErrorText(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  std::string text = zip_error_strerror(&e);
  zip_error_fini(&e);
  return text;
}

Result<zipPtr> openZip(std::string_view data) {
  // libzip takes an empty buffer for an empty archive; an empty download is
  // no archive at all.
  if (data.empty()) return Fail("not a zip archive: " + zipErrorText(ZIP_ER_NOZIP));
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(data.data(), data.size(), 0, &err);
  zip_t* z = src ? zip_open_from_source(src, ZIP_RDONLY, &err) : nullptr;
  if (z == nullptr) {
    if (src) zip_source_free(src);
    std::string text = zip_error_strerror(&err);
    zip_error_fini(&err);
    return Fail("not a zip archive: " + text);
  }
  zip_error_fini(&err);
  return zipPtr(z);
}

bool isDirectory(zip_t* z, zip_uint64_t i, std::string_view name) {
  if (!name.empty() && name.back() == '/') return true;
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(z, i, 0, &system, &attributes) != 0) return false;
  switch (system) {
    case ZIP_OPSYS_UNIX:
    case ZIP_OPSYS_MACINTOSH:
      return S_ISDIR(attributes >> 16);
    case ZIP_OPSYS_DOS:
    case ZIP_OPSYS_WINDOWS_NTFS:
    case ZIP_OPSYS_VFAT:
      return (attributes & 0x10) != 0;
    default:
      return false;
  }
}

// At most kMemberCap bytes of member i.
Result<std::string> readMember(zip_t* z, zip_uint64_t i, std::string_view path) {
  filePtr f(zip_fopen_index(z, i, 0));
  if (!f) return Fail(zip_error_strerror(zip_get_error(z)));
  auto failed = [&] {
    return Fail(std::string(path) + ": " + zip_error_strerror(zip_file_get_error(f.get())));
  };
  // Room for the size the directory declares, but no more than a first
  // step: the directory may declare gigabytes for a member of a few bytes,
  // and libzip does not check the size of a deflated member. Past the first
  // step the buffer grows with the bytes actually read.
  zip_stat_t st;
  zip_stat_init(&st);
  const bool known = zip_stat_index(z, i, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE);
  std::string out(known ? std::min<zip_uint64_t>(st.size, kFirstStep) : 0, '\0');
  size_t have = 0;
  while (have < kMemberCap) {
    if (have == out.size()) {
      // Full as declared: read on, which is also what makes libzip check the
      // CRC at the end of the member.
      char probe[4096];
      zip_int64_t n = zip_fread(f.get(), probe, std::min(sizeof probe, kMemberCap - have));
      if (n < 0) return failed();
      if (n == 0) break;
      out.append(probe, static_cast<size_t>(n));
      have += static_cast<size_t>(n);
      out.resize(std::min(kMemberCap, std::max(have * 2, have + sizeof probe)));
      continue;
    }
    zip_int64_t n = zip_fread(f.get(), out.data() + have, out.size() - have);
    if (n < 0) return failed();
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  out.resize(have);
  return out;
}

// The uncompressed size a gzip stream declares in its trailer (modulo 2^32),
// used only as a first guess for the buffer.
size_t declaredSize(std::string_view gz) {
  if (gz.size() < 18) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(gz.data() + gz.size() - 4);
  return size_t{p[0]} | size_t{p[1]} << 8 | size_t{p[2]} << 16 | size_t{p[3]} << 24;
}

// The text of a gzip stream (one or more members back to back), at most
// kMemberCap bytes of it; none when the bytes are not gzip or damaged before
// that point.
std::optional<std::string> gunzip(std::string_view gz) {
  if (gz.size() < 2 || static_cast<unsigned char>(gz[0]) != 0x1f || static_cast<unsigned char>(gz[1]) != 0x8b) {
    return std::nullopt;
  }
  z_stream zs{};
  if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
  std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&zs, inflateEnd);

  // The trailer's size is the stream's word alone, like a zip header's, so
  // it sizes no more than the first step; the buffer doubles as text comes.
  std::string out(std::clamp<size_t>(declaredSize(gz), 64, kFirstStep), '\0');
  size_t have = 0;

  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
  size_t inLeft = gz.size();
  for (;;) {
    if (have == out.size()) {
      if (out.size() == kMemberCap) break;  // the rest is ignored
      out.resize(std::min(out.size() * 2, kMemberCap));
    }
    // zlib counts in 32 bits.
    constexpr size_t kStep = size_t{1} << 30;
    uInt inNow = static_cast<uInt>(std::min(inLeft, kStep));
    uInt outNow = static_cast<uInt>(std::min(out.size() - have, kStep));
    zs.avail_in = inNow;
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + have);
    zs.avail_out = outNow;
    int rc = inflate(&zs, Z_NO_FLUSH);
    inLeft -= inNow - zs.avail_in;
    have += outNow - zs.avail_out;
    if (rc == Z_STREAM_END) {
      if (inLeft == 0) break;
      // Another member follows; anything else after the first is damage.
      if (inflateReset(&zs) != Z_OK) return std::nullopt;
      continue;
    }
    if (rc == Z_BUF_ERROR && zs.avail_out == 0) continue;  // needs more room
    if (rc != Z_OK) return std::nullopt;
    if (inLeft == 0 && zs.avail_out != 0) return std::nullopt;  // stream cut short
  }
  out.resize(have);
  if (out.capacity() > have + have / 4 + 4096) out.shrink_to_fit();
  return out;
}

// info.txt: "a:b:device" names the device; anything else changes nothing.
void readInfo(std::string_view content, std::string& device) {
  std::string_view s = text::Trim(content);
  size_t first = s.find(':');
  if (first == std::string_view::npos) return;
  size_t second = s.find(':', first + 1);
  if (second == std::string_view::npos) return;
  device = std::string(s.substr(second + 1));
}

// The number of a record file's name, or none when it is not made of digits.
// A name too long for 64 bits counts as the greatest number.
std::optional<int64_t> fileNumber(std::string_view name) {
  if (name.empty()) return std::nullopt;
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  int64_t n = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return std::nullopt;
    int digit = c - '0';
    n = (n > (kMax - digit) / 10) ? kMax : n * 10 + digit;
  }
  return n;
}

}  // namespace

void collect(Collected& into, std::string_view name, std::string content) {
  if (name == "info.txt") {
    readInfo(content, into.device);
    return;
  }
  std::optional<int64_t> number = fileNumber(name);
  if (!number) return;
  if (std::optional<std::string> text = gunzip(content)) content = std::move(*text);
  if (content.find(kSeparator) == std::string::npos) return;

  // Records point into their member's text, so it is kept, without slack.
  if (content.capacity() > content.size() + content.size() / 4 + 4096) content.shrink_to_fit();
  into.textBytes += content.size();
  const std::string_view all = into.texts.emplace_back(std::move(content));
  std::string_view stamp;
  int64_t piece = 0;
  for (size_t pos = 0;; ++piece) {
    size_t cut = all.find(kSeparator, pos);
    std::string_view part = all.substr(pos, cut == std::string_view::npos ? std::string_view::npos : cut - pos);
    if (piece % 2 == 0) {
      stamp = part;
    } else {
      into.records.push_back({stamp, *number, piece - 1, part, static_cast<uint32_t>(into.texts.size() - 1)});
      // One member can hold millions of empty records; past the folder's
      // bound FromZip refuses it anyway, so stop before they fill memory.
      if (into.records.size() > kMaxRecords) break;
    }
    if (cut == std::string_view::npos) break;
    pos = cut + kSeparator.size();
  }
}

Result<Ledger> FromZip(std::string_view data, Day today) {
  auto opened = openZip(data);
  if (!opened) return Fail(opened.error());
  zip_t* z = opened->get();

  Collected got;
  const zip_int64_t members = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < members; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const char* raw = zip_get_name(z, index, ZIP_FL_ENC_RAW);
    if (raw == nullptr) return Fail(zip_error_strerror(zip_get_error(z)));
    const std::string_view path = raw;
    if (isDirectory(z, index, path)) continue;
    auto content = readMember(z, index, path);
    if (!content) return Fail(content.error());
    size_t slash = path.rfind('/');
    collect(got, slash == std::string_view::npos ? path : path.substr(slash + 1), std::move(*content));
    if (got.records.size() > kMaxRecords) {
      return Fail(fmt::format("sync folder too large: more than {} records", kMaxRecords));
    }
    if (got.textBytes > kMaxRecordText) {
      return Fail(fmt::format("sync folder too large: more than {} MiB of records", kMaxRecordText >> 20));
    }
  }
  opened->reset();
  return replay(std::move(got), today);
}

}  // namespace quorlin::ledger
