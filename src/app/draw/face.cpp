// Faces: FreeType faces made from the built-in TrueType data, with a glyph
// cache so that each glyph is hinted and rasterised once per run.
#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/draw/face_impl.h"
#include "base/device.h"
#include "base/unicode.h"

// The font files, built in by the build (see CMakeLists.txt).
extern "C" const unsigned char quorlin_font_regular[], quorlin_font_regular_end[];
extern "C" const unsigned char quorlin_font_bold[], quorlin_font_bold_end[];

namespace quorlin::draw {

namespace {

// FreeType's own error texts; the library is built without FT_Error_String.
#undef FTERRORS_H_
#define FT_ERRORDEF(e, v, s) {v, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST \
  { 0, nullptr }          \
  }                       \
  ;
struct FtErrorText {
  int code;
  const char* text;
};
const FtErrorText kFtErrors[] =
#include FT_ERRORS_H

std::string ftErrorText(FT_Error err) {
  for (const FtErrorText& e : kFtErrors) {
    if (e.text != nullptr && e.code == err) return e.text;
  }
  return fmt::format("FreeType error {:#04x}", err);
}

[[noreturn]] void fatal(const std::string& what) {
  std::fprintf(stderr, "font: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

// 26.6 fixed point to whole pixels, up to the next pixel.
int ceilPixels(int32_t v) { return static_cast<int>((v + 63) >> 6); }

}  // namespace

char32_t nextCodePoint(std::string_view s, size_t* i) {
  unsigned char b = static_cast<unsigned char>(s[*i]);
  if (b < 0x80) {
    ++*i;
    return b;
  }
  size_t n = 1;
  char32_t c = quorlin::text::DecodeAt(s, *i, &n);
  *i += n;
  return c;
}

Face::Impl::~Impl() {
  if (ftFace != nullptr) FT_Done_Face(ftFace);
  if (library != nullptr) FT_Done_FreeType(library);
}

uint32_t Face::Impl::indexOf(char32_t c) const {
  if (c < 128) return asciiIndex[c];
  return FT_Get_Char_Index(ftFace, c);
}

const Glyph& Face::Impl::glyph(uint32_t index) const {
  if (index >= slotOf.size()) index = 0;  // not in the face: its missing-glyph box
  if (int32_t s = slotOf[index]; s >= 0) return glyphs[static_cast<size_t>(s)];

  Glyph gl;
  // Full hinting, as the face was sized: the advance comes back in whole
  // pixels, so widths measured here match what is drawn.
  if (FT_Load_Glyph(ftFace, index, FT_LOAD_DEFAULT) == 0) {
    FT_GlyphSlot slot = ftFace->glyph;
    gl.advance = static_cast<int32_t>(slot->advance.x);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0 &&
        slot->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
      const FT_Bitmap& bm = slot->bitmap;
      gl.left = slot->bitmap_left;
      gl.top = slot->bitmap_top;
      gl.w = static_cast<int>(bm.width);
      gl.h = static_cast<int>(bm.rows);
      gl.offset = static_cast<uint32_t>(bitmaps.size());
      for (int row = 0; row < gl.h; ++row) {
        const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(row) * bm.pitch;
        bitmaps.insert(bitmaps.end(), src, src + gl.w);
      }
    }
  }
  // A glyph that fails to load is kept as an empty one so it is not retried
  // on every frame.
  slotOf[index] = static_cast<int32_t>(glyphs.size());
  glyphs.push_back(gl);
  return glyphs.back();
}

int32_t Face::Impl::kern(uint32_t left, uint32_t right) const {
  if (!hasKerning) return 0;
  FT_Vector k{};
  if (FT_Get_Kerning(ftFace, left, right, FT_KERNING_DEFAULT, &k) != 0) return 0;
  return static_cast<int32_t>(k.x);
}

int32_t Face::Impl::advance(std::string_view s) const {
  int32_t total = 0;
  uint32_t prev = 0;
  bool first = true;
  for (size_t i = 0; i < s.size();) {
    uint32_t gi = indexOf(nextCodePoint(s, &i));
    if (!first) total += kern(prev, gi);
    total += glyph(gi).advance;
    prev = gi;
    first = false;
  }
  return total;
}

int Face::Width(std::string_view s) const {
  if (!impl_ || s.empty()) return 0;
  std::lock_guard lock(impl_->mu);
  return ceilPixels(impl_->advance(s));
}

int Face::CapHeight() const { return impl_ ? impl_->capHeight : 0; }

double Face::Size() const { return impl_ ? impl_->size : 0; }

Face face(std::span<const uint8_t> data, double size) {
  auto impl = std::make_shared<Face::Impl>();
  impl->size = size;
  if (FT_Error err = FT_Init_FreeType(&impl->library); err != 0) fatal(ftErrorText(err));
  if (FT_Error err = FT_New_Memory_Face(impl->library, data.data(),
                                        static_cast<FT_Long>(data.size()), 0, &impl->ftFace);
      err != 0) {
    fatal(ftErrorText(err));
  }
  FT_Face f = impl->ftFace;
  // At 72 dpi one point is one pixel; the scale is the size in 1/64 pixel,
  // rounded to nearest.
  auto scale = static_cast<FT_F26Dot6>(std::floor(0.5 + size * 72 * 64 / 72));
  if (FT_Error err = FT_Set_Char_Size(f, 0, scale, 72, 72); err != 0) fatal(ftErrorText(err));

  impl->hasKerning = FT_HAS_KERNING(f);
  impl->slotOf.assign(static_cast<size_t>(f->num_glyphs), -1);
  for (char32_t c = 0; c < 128; ++c) impl->asciiIndex[c] = FT_Get_Char_Index(f, c);

  // The cap height from the OS/2 table; faces without one (old tables) use
  // the top of a hinted "H".
  int32_t cap = 0;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
  if (os2 != nullptr && os2->version >= 2 && os2->sCapHeight > 0) {
    cap = static_cast<int32_t>(FT_MulFix(os2->sCapHeight, f->size->metrics.y_scale));
  } else if (FT_Load_Char(f, 'H', FT_LOAD_DEFAULT) == 0) {
    cap = static_cast<int32_t>(f->glyph->metrics.horiBearingY);
  }
  impl->capHeight = ceilPixels(cap);

  Face out;
  out.impl_ = std::move(impl);
  return out;
}

std::span<const uint8_t> RegularFontData() {
  return {quorlin_font_regular, static_cast<size_t>(quorlin_font_regular_end - quorlin_font_regular)};
}

std::span<const uint8_t> BoldFontData() {
  return {quorlin_font_bold, static_cast<size_t>(quorlin_font_bold_end - quorlin_font_bold)};
}

Fonts loadFonts() {
  const DeviceProfile& d = Device();
  std::span<const uint8_t> regular = RegularFontData();
  std::span<const uint8_t> bold = BoldFontData();
  return Fonts{
      .huge = face(bold, d.SizeHuge),
      .big = face(bold, d.SizeBig),
      .title = face(bold, d.SizeTitle),
      .head = face(bold, d.SizeHead),
      .body = face(regular, d.SizeBody),
      .bodyB = face(bold, d.SizeBody),
      .small = face(regular, d.SizeSmall),
      .smallB = face(bold, d.SizeSmall),
  };
}

}  // namespace quorlin::draw
