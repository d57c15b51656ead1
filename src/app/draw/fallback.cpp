// The fallback faces: which face serves which script, and where their files
// are found (the "fonts" folder beside the executable, then the one the build
// fills in its own tree, so tests and copied executables find them too).
#include "app/draw/fallback.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <mutex>
#include <string>

namespace quorlin::draw {

namespace {

// Debian's fonts-noto-core and, for Chinese, Japanese and Korean,
// fonts-wqy-microhei: WenQuanYi Micro Hei covers Han, kana and Hangul in one
// TrueType face of 5 MB that FreeType opens in 0.2 MB. Noto Sans CJK draws
// them as well, but its 15 MB CFF table makes FreeType load 2.4 MB of
// subroutines per weight at open, more than the tablet's memory budget has
// room for. It has one weight; bold text draws it emboldened.
//
// Symbols come from DejaVu Sans (fonts-dejavu-core), which has arrows, check
// marks, stars, card suits, notes, dingbats and mathematical signs in both
// weights; Noto Sans Symbols 2 lacks the arrows and a bold weight. Emoji
// come from Noto Color Emoji (fonts-noto-color-emoji): PNG pictures at 109
// pixels per em, of which FreeType reads only the ones drawn.
constexpr std::array<FallbackFace, 21> kFaces{{
    {"NotoSansArabic-Regular.ttf", "NotoSansArabic-Bold.ttf", 0, U'\u0645'},
    {"NotoSansHebrew-Regular.ttf", "NotoSansHebrew-Bold.ttf", 0, U'\u05D0'},
    {"NotoSansDevanagari-Regular.ttf", "NotoSansDevanagari-Bold.ttf", 0, U'\u092D'},
    {"NotoSansBengali-Regular.ttf", "NotoSansBengali-Bold.ttf", 0, U'\u0995'},
    {"NotoSansTamil-Regular.ttf", "NotoSansTamil-Bold.ttf", 0, U'\u0B95'},
    {"NotoSansThai-Regular.ttf", "NotoSansThai-Bold.ttf", 0, U'\u0E01'},
    {"NotoSansArmenian-Regular.ttf", "NotoSansArmenian-Bold.ttf", 0, U'\u0561'},
    {"NotoSansGeorgian-Regular.ttf", "NotoSansGeorgian-Bold.ttf", 0, U'\u10D0'},
    {"NotoSansEthiopic-Regular.ttf", "NotoSansEthiopic-Bold.ttf", 0, U'\u1200'},
    {"wqy-microhei.ttc", nullptr, 0, U'\u98DF'},
    {"NotoSansLao-Regular.ttf", "NotoSansLao-Bold.ttf", 0, U'\u0E81'},
    {"NotoSansKhmer-Regular.ttf", "NotoSansKhmer-Bold.ttf", 0, U'\u1780'},
    {"NotoSansMyanmar-Regular.ttf", "NotoSansMyanmar-Bold.ttf", 0, U'\u1000'},
    {"NotoSansSinhala-Regular.ttf", "NotoSansSinhala-Bold.ttf", 0, U'\u0D9A'},
    {"NotoSansTelugu-Regular.ttf", "NotoSansTelugu-Bold.ttf", 0, U'\u0C15'},
    {"NotoSansKannada-Regular.ttf", "NotoSansKannada-Bold.ttf", 0, U'\u0C95'},
    {"NotoSansMalayalam-Regular.ttf", "NotoSansMalayalam-Bold.ttf", 0, U'\u0D15'},
    {"NotoSansGujarati-Regular.ttf", "NotoSansGujarati-Bold.ttf", 0, U'\u0A95'},
    {"NotoSansGurmukhi-Regular.ttf", "NotoSansGurmukhi-Bold.ttf", 0, U'\u0A15'},
    {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", 0, U'\u2192'},
    {"NotoColorEmoji.ttf", nullptr, 0, U'\U0001F355', true},
}};

enum Script : int {
  kArabic, kHebrew, kDevanagari, kBengali, kTamil, kThai, kArmenian, kGeorgian, kEthiopic, kCJK,
  kLao, kKhmer, kMyanmar, kSinhala, kTelugu, kKannada, kMalayalam, kGujarati, kGurmukhi, kSymbols, kEmoji,
};

constexpr std::array<int, 2> kByCoverage{kSymbols, kEmoji};

struct Range {
  char32_t first, last;
  int face;
};

// Unicode blocks by script, sorted. Blocks the built-in faces cover (Latin,
// Greek, Cyrillic, punctuation, currency signs) are not listed.
constexpr Range kRanges[] = {
    {0x0530, 0x058F, kArmenian},   {0x0590, 0x05FF, kHebrew},     {0x0600, 0x06FF, kArabic},
    {0x0750, 0x077F, kArabic},     {0x0870, 0x08FF, kArabic},     {0x0900, 0x097F, kDevanagari},
    {0x0980, 0x09FF, kBengali},    {0x0A00, 0x0A7F, kGurmukhi},   {0x0A80, 0x0AFF, kGujarati},
    {0x0B80, 0x0BFF, kTamil},      {0x0C00, 0x0C7F, kTelugu},     {0x0C80, 0x0CFF, kKannada},
    {0x0D00, 0x0D7F, kMalayalam},  {0x0D80, 0x0DFF, kSinhala},    {0x0E00, 0x0E7F, kThai},
    {0x0E80, 0x0EFF, kLao},        {0x1000, 0x109F, kMyanmar},    {0x10A0, 0x10FF, kGeorgian},
    {0x1100, 0x11FF, kCJK},        {0x1200, 0x139F, kEthiopic},   {0x1780, 0x17FF, kKhmer},
    {0x19E0, 0x19FF, kKhmer},      {0x1C90, 0x1CBF, kGeorgian},   {0x1CD0, 0x1CFF, kDevanagari},
    {0x2D00, 0x2D2F, kGeorgian},   {0x2D80, 0x2DDF, kEthiopic},   {0x2E80, 0x2FDF, kCJK},
    {0x2FF0, 0x9FFF, kCJK},        {0xA8E0, 0xA8FF, kDevanagari}, {0xA960, 0xA97F, kCJK},
    {0xA9E0, 0xA9FF, kMyanmar},    {0xAA60, 0xAA7F, kMyanmar},    {0xAB00, 0xAB2F, kEthiopic},
    {0xAC00, 0xD7FF, kCJK},        {0xF900, 0xFAFF, kCJK},        {0xFB13, 0xFB17, kArmenian},
    {0xFB1D, 0xFB4F, kHebrew},     {0xFB50, 0xFDFF, kArabic},     {0xFE30, 0xFE4F, kCJK},
    {0xFE70, 0xFEFF, kArabic},     {0xFF00, 0xFFEF, kCJK},        {0x20000, 0x3FFFF, kCJK},
};

// The characters below U+1F000 that are shown as emoji by default
// (Emoji_Presentation); above it, the pictographs of the emoji blocks are.
constexpr std::pair<char32_t, char32_t> kEmojiByDefault[] = {
    {0x231A, 0x231B}, {0x23E9, 0x23EC}, {0x23F0, 0x23F0}, {0x23F3, 0x23F3}, {0x25FD, 0x25FE},
    {0x2614, 0x2615}, {0x2648, 0x2653}, {0x267F, 0x267F}, {0x2693, 0x2693}, {0x26A1, 0x26A1},
    {0x26AA, 0x26AB}, {0x26BD, 0x26BE}, {0x26C4, 0x26C5}, {0x26CE, 0x26CE}, {0x26D4, 0x26D4},
    {0x26EA, 0x26EA}, {0x26F2, 0x26F3}, {0x26F5, 0x26F5}, {0x26FA, 0x26FA}, {0x26FD, 0x26FD},
    {0x2705, 0x2705}, {0x270A, 0x270B}, {0x2728, 0x2728}, {0x274C, 0x274C}, {0x274E, 0x274E},
    {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2795, 0x2797}, {0x27B0, 0x27B0}, {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55},
};

bool emojiByDefault(char32_t c) {
  if (c >= 0x1F300 && c <= 0x1FAFF) return true;
  if (c == 0x1F004 || c == 0x1F0CF || c == 0x1F18E || (c >= 0x1F191 && c <= 0x1F19A) || c == 0x1F201 ||
      c == 0x1F21A || c == 0x1F22F || (c >= 0x1F232 && c <= 0x1F236) || (c >= 0x1F238 && c <= 0x1F23A) ||
      (c >= 0x1F250 && c <= 0x1F251)) {
    return true;
  }
  for (auto [first, last] : kEmojiByDefault) {
    if (c >= first && c <= last) return true;
  }
  return false;
}

std::string exeDir() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string path(buf, static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The file open for reading when it is a non-empty regular file; else none.
// Opened without blocking, so a FIFO in its place does not stop the program.
FontFile openFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
    ::close(fd);
    return {};
  }
  return {fd, static_cast<size_t>(st.st_size)};
}

struct Opened {
  bool tried = false;
  FontFile file;
};

std::mutex openMu;
std::array<std::array<Opened, 2>, kFaces.size()> opened;

}  // namespace

std::span<const FallbackFace> fallbackFaces() { return kFaces; }

int fallbackFor(char32_t c) {
  if (c < kRanges[0].first) return -1;
  auto it = std::upper_bound(std::begin(kRanges), std::end(kRanges), c,
                             [](char32_t v, const Range& r) { return v < r.first; });
  if (it == std::begin(kRanges)) return -1;
  --it;
  return c <= it->last ? it->face : -1;
}

std::span<const int> coverageFaces() { return kByCoverage; }

int emojiFace() { return kEmoji; }

bool emojiCluster(const uint32_t* cps, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (cps[i] == 0xFE0E) return false;
  }
  for (size_t i = 0; i < n; ++i) {
    const char32_t c = cps[i];
    if (c == 0xFE0F || c == 0x20E3 || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0x1F1E6 && c <= 0x1F1FF) ||
        (c >= 0xE0020 && c <= 0xE007F)) {
      return true;
    }
  }
  return n > 0 && emojiByDefault(cps[0]);
}

FontFile fallbackFile(size_t k, bool bold) {
  if (k >= kFaces.size()) return {};
  if (kFaces[k].bold == nullptr) bold = false;
  std::lock_guard lock(openMu);
  Opened& o = opened[k][bold ? 1 : 0];
  if (!o.tried) {
    o.tried = true;
    const char* name = bold ? kFaces[k].bold : kFaces[k].regular;
    for (const std::string& dir : {exeDir() + "/fonts", std::string(QUORLIN_FALLBACK_FONT_DIR)}) {
      o.file = openFile(dir + "/" + name);
      if (o.file.found()) break;
    }
  }
  return o.file;
}

}  // namespace quorlin::draw
