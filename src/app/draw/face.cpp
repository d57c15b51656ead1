// Faces: FreeType faces made from the built-in TrueType data (and, when a
// string needs them, from the fallback faces), with a glyph cache so that
// each glyph is hinted and rasterised once per run.
#include <fmt/format.h>
#include <hb-ft.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <tuple>
#include <utility>

#include "app/draw/face_impl.h"
#include "app/draw/fallback.h"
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

std::mutex& drawLock() {
  static std::mutex mu;
  return mu;
}

namespace {

// One face of a font file for the whole process: FreeType's face and
// HarfBuzz's (its layout tables), shared by every size made on it.
struct SharedFace {
  FT_Face ft = nullptr;
  hb_face_t* hb = nullptr;
};

// The shared faces by their bytes (built in) or file, and face index; made on
// first use and kept to the end, as their bytes and files are. Expects
// drawLock() held.
struct SharedFaces {
  FT_Library lib = nullptr;
  std::map<std::tuple<const void*, int, long>, SharedFace> faces;
};

SharedFaces& sharedFaces() {
  static SharedFaces* shared = new SharedFaces;  // never freed: the faces outlive every Face
  return *shared;
}

// FreeType's reading of a font file: count bytes at offset into buffer, or
// when count is 0 a seek, which answers 0 when it is within the file.
unsigned long readFontFile(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count) {
  if (count == 0) return offset <= stream->size ? 0 : 1;
  const int fd = static_cast<int>(stream->descriptor.value);
  unsigned long done = 0;
  while (done < count) {
    ssize_t n = ::pread(fd, buffer + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<unsigned long>(n);
  }
  return done;
}

// Whether every table the font file's directory names for face index lies
// within the file. FreeType opens a file cut short (a copy interrupted, a
// full disk) all the same, leaving out the tables that go past its end, and
// then draws the glyphs of a missing glyf table as empty ones: such a file
// must count as one that does not open, so its script gets missing-glyph
// boxes rather than nothing.
bool tablesWithin(FontFile file, long index) {
  auto u32 = [&](uint64_t at, uint32_t* v) {
    unsigned char b[4];
    if (at + 4 > file.size || ::pread(file.fd, b, 4, static_cast<off_t>(at)) != 4) return false;
    *v = uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
    return true;
  };
  uint32_t tag = 0, sfnt = 0;
  if (!u32(0, &tag)) return false;
  if (tag == 0x74746366) {  // "ttcf": a collection, whose header locates each face
    uint32_t faces = 0;
    if (index < 0 || !u32(8, &faces) || static_cast<uint64_t>(index) >= faces) return false;
    if (!u32(12 + 4 * static_cast<uint64_t>(index), &sfnt)) return false;
  }
  uint32_t counts = 0;
  if (!u32(uint64_t{sfnt} + 4, &counts)) return false;
  const uint32_t tables = counts >> 16;
  for (uint32_t t = 0; t < tables; ++t) {
    const uint64_t entry = uint64_t{sfnt} + 12 + 16 * uint64_t{t};
    uint32_t offset = 0, length = 0;
    if (!u32(entry + 8, &offset) || !u32(entry + 12, &length)) return false;
    if (uint64_t{offset} + length > file.size) return false;
  }
  return true;
}

FT_Error sharedFace(std::span<const uint8_t> data, FontFile file, long index, SharedFace** out) {
  SharedFaces& sh = sharedFaces();
  if (sh.lib == nullptr) {
    if (FT_Error err = FT_Init_FreeType(&sh.lib); err != 0) {
      sh.lib = nullptr;
      return err;
    }
  }
  const std::tuple<const void*, int, long> key{data.data(), file.fd, index};
  if (auto it = sh.faces.find(key); it != sh.faces.end()) {
    *out = &it->second;
    return 0;
  }
  FT_Open_Args args{};
  std::unique_ptr<FT_StreamRec> stream;
  if (file.found() && !tablesWithin(file, index)) return FT_Err_Invalid_Table;
  if (file.found()) {
    // Read as FreeType needs it; the stream lives as long as the face.
    stream = std::make_unique<FT_StreamRec>();
    stream->descriptor.value = file.fd;
    stream->size = static_cast<unsigned long>(file.size);
    stream->read = readFontFile;
    args.flags = FT_OPEN_STREAM;
    args.stream = stream.get();
  } else {
    args.flags = FT_OPEN_MEMORY;
    args.memory_base = data.data();
    args.memory_size = static_cast<FT_Long>(data.size());
  }
  FT_Face ft = nullptr;
  if (FT_Error err = FT_Open_Face(sh.lib, &args, index, &ft); err != 0) return err;
  stream.release();  // now the face's, for good
  SharedFace& made = sh.faces[key];
  made.ft = ft;
  // Over built-in bytes HarfBuzz reads the tables in place; over a file it
  // loads each table it uses once, here, not once per size.
  made.hb = hb_ft_face_create_referenced(ft);
  *out = &made;
  return 0;
}

// HarfBuzz font functions that know no glyph extents; every other question
// goes to the parent font.
hb_font_funcs_t* noExtents() {
  static hb_font_funcs_t* funcs = [] {
    hb_font_funcs_t* f = hb_font_funcs_create();
    hb_font_funcs_set_glyph_extents_func(
        f, [](hb_font_t*, void*, hb_codepoint_t, hb_glyph_extents_t*, void*) -> hb_bool_t { return false; }, nullptr,
        nullptr);
    hb_font_funcs_make_immutable(f);
    return f;
  }();
  return funcs;
}

}  // namespace

void Font::release() {
  if (hb != nullptr) hb_font_destroy(hb);
  if (size != nullptr) FT_Done_Size(size);
  if (ft != nullptr) FT_Done_Face(ft);
  hb = nullptr;
  size = nullptr;
  ft = nullptr;
}

const Glyph& Font::glyph(uint32_t index) {
  if (index >= numGlyphs) index = 0;  // not in the face: its missing-glyph box
  auto& page = slotOf[index / kPage];
  if (!page) {
    page = std::make_unique<std::array<int32_t, kPage>>();
    page->fill(-1);
  }
  int32_t& cached = (*page)[index % kPage];
  if (cached >= 0) return glyphs[static_cast<size_t>(cached)];

  Glyph gl;
  activate();
  if (color) {
    loadColorGlyph(index, &gl);
  } else if (FT_Load_Glyph(ft, index, FT_LOAD_DEFAULT) == 0) {
    // Full hinting, as the face was sized: the advance comes back in whole
    // pixels, as HarfBuzz was told to measure it (openFont).
    FT_GlyphSlot slot = ft->glyph;
    gl.advance = static_cast<int32_t>(slot->advance.x);
    if (embolden && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
      const FT_Pos strength = static_cast<FT_Pos>(size->metrics.y_ppem) * 64 / 24;
      FT_Outline_EmboldenXY(&slot->outline, strength, strength);
    }
    const FT_Error rendered = FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL);
    gl.failed = rendered != 0;
    if (rendered == 0 && slot->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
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
  } else {
    gl.failed = true;
  }
  // A glyph that fails to load is kept, failed, so it is not retried on
  // every frame.
  cached = static_cast<int32_t>(glyphs.size());
  glyphs.push_back(gl);
  return glyphs.back();
}

void Font::loadColorGlyph(uint32_t index, Glyph* gl) {
  // A picture that does not load (a damaged file) is drawn as the
  // missing-glyph box, as an outline that does not.
  if (FT_Load_Glyph(ft, index, FT_LOAD_COLOR) != 0) {
    gl->failed = true;
    return;
  }
  FT_GlyphSlot slot = ft->glyph;
  gl->advance = static_cast<int32_t>(std::lround(static_cast<double>(slot->advance.x) * bitmapScale / 64)) * 64;
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.pixel_mode != FT_PIXEL_MODE_BGRA || bm.width == 0 || bm.rows == 0) return;
  const int sw = static_cast<int>(bm.width), sh = static_cast<int>(bm.rows);
  const double k = bitmapScale;
  gl->left = static_cast<int>(std::lround(slot->bitmap_left * k));
  gl->top = static_cast<int>(std::lround(slot->bitmap_top * k));
  gl->w = std::max(1, static_cast<int>(std::lround(sw * k)));
  gl->h = std::max(1, static_cast<int>(std::lround(sh * k)));
  gl->color = true;
  gl->offset = static_cast<uint32_t>(bitmaps.size());
  bitmaps.resize(bitmaps.size() + static_cast<size_t>(gl->w) * static_cast<size_t>(gl->h) * 4);
  // Each pixel of the picture at the text size is the average of the source
  // pixels it covers, weighted by how much of each it covers (a box filter,
  // on premultiplied colours, so edges blend without dark fringes).
  const double step = static_cast<double>(sw) / gl->w, stepY = static_cast<double>(sh) / gl->h;
  uint8_t* out = bitmaps.data() + gl->offset;
  for (int y = 0; y < gl->h; ++y) {
    const double y0 = y * stepY, y1 = y0 + stepY;
    for (int x = 0; x < gl->w; ++x) {
      const double x0 = x * step, x1 = x0 + step;
      double acc[4] = {0, 0, 0, 0}, area = 0;
      for (int sy = static_cast<int>(y0); sy < sh && sy < y1; ++sy) {
        const double wy = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
        const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(sy) * bm.pitch;
        for (int sx = static_cast<int>(x0); sx < sw && sx < x1; ++sx) {
          const double wgt = wy * (std::min<double>(sx + 1, x1) - std::max<double>(sx, x0));
          const unsigned char* p = row + 4 * sx;  // blue, green, red, alpha
          acc[0] += wgt * p[2];
          acc[1] += wgt * p[1];
          acc[2] += wgt * p[0];
          acc[3] += wgt * p[3];
          area += wgt;
        }
      }
      for (int ch = 0; ch < 4; ++ch) {
        const double v = area > 0 ? acc[ch] / area : 0;
        out[4 * (static_cast<size_t>(y) * gl->w + x) + ch] = static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
      }
    }
  }
}

FT_Error Face::Impl::openFont(std::span<const uint8_t> data, FontFile file, long index, Font& f) const {
  SharedFace* shared = nullptr;
  if (FT_Error err = sharedFace(data, file, index, &shared); err != 0) return err;
  FT_Reference_Face(shared->ft);
  f.ft = shared->ft;
  if (FT_Error err = FT_New_Size(f.ft, &f.size); err != 0) {
    f.size = nullptr;
    return err;
  }
  f.activate();
  f.numGlyphs = static_cast<size_t>(std::max<FT_Long>(f.ft->num_glyphs, 1));
  f.slotOf.resize((f.numGlyphs + Font::kPage - 1) / Font::kPage);
  if (!FT_IS_SCALABLE(f.ft) && f.ft->num_fixed_sizes > 0) {
    // Pictures at fixed sizes: the largest strike, scaled down to the text
    // size as each picture is loaded. HarfBuzz measures with the font's own
    // metrics at the text size; it is told never to ask for a glyph's
    // extents, which would load the whole table of pictures.
    int best = 0;
    for (int i = 1; i < f.ft->num_fixed_sizes; ++i) {
      if (f.ft->available_sizes[i].y_ppem > f.ft->available_sizes[best].y_ppem) best = i;
    }
    if (FT_Error err = FT_Select_Size(f.ft, best); err != 0) return err;
    const double ppem = static_cast<double>(f.ft->available_sizes[best].y_ppem) / 64;
    if (ppem <= 0) return FT_Err_Invalid_Pixel_Size;
    f.color = FT_HAS_COLOR(f.ft);
    f.bitmapScale = static_cast<double>(scale) / 64 / ppem;
    hb_font_t* parent = hb_font_create(shared->hb);
    hb_font_set_scale(parent, static_cast<int>(scale), static_cast<int>(scale));
    f.hb = hb_font_create_sub_font(parent);
    hb_font_destroy(parent);
    hb_font_set_funcs(f.hb, noExtents(), nullptr, nullptr);
    return 0;
  }
  if (FT_Error err = FT_Set_Char_Size(f.ft, 0, scale, 72, 72); err != 0) return err;
  f.hb = hb_ft_font_create_referenced(f.ft);
  // Made while the Font's size is active, so HarfBuzz takes its scale; its
  // face, with nothing loaded yet, gives way to the shared one.
  hb_font_set_face(f.hb, shared->hb);
  // Hinted advances, the ones the glyphs are drawn with; the positioning
  // tables (kerning, marks) add their unhinted adjustments on top.
  hb_ft_font_set_load_flags(f.hb, FT_LOAD_DEFAULT);
  return 0;
}

Face::Impl::~Impl() {
  std::lock_guard lock(mu);
  primary.release();
  fallbacks.clear();
  if (buffer != nullptr) hb_buffer_destroy(buffer);
}

Font* Face::Impl::fallback(size_t k) const {
  if (k >= fallbacks.size()) return nullptr;
  if (!fallbackTried[k]) {
    fallbackTried[k] = true;
    const FontFile file = fallbackFile(k, bold);
    auto f = std::make_unique<Font>();
    f->embolden = bold && fallbackFaces()[k].bold == nullptr && !fallbackFaces()[k].color;
    if (file.found() && openFont({}, file, fallbackFaces()[k].index, *f) == 0) fallbacks[k] = std::move(f);
  }
  return fallbacks[k].get();
}

int Face::Width(std::string_view s) const {
  if (!impl_ || s.empty()) return 0;
  std::lock_guard lock(impl_->mu);
  return ceilPixels(impl_->shape(s)->advance);
}

int Face::CapHeight() const { return impl_ ? impl_->capHeight : 0; }

double Face::Size() const { return impl_ ? impl_->size : 0; }

Face face(std::span<const uint8_t> data, double size) {
  auto impl = std::make_shared<Face::Impl>();
  std::lock_guard lock(impl->mu);
  impl->size = size;
  // At 72 dpi one point is one pixel; the scale is the size in 1/64 pixel,
  // rounded to nearest.
  impl->scale = static_cast<FT_F26Dot6>(std::floor(0.5 + size * 72 * 64 / 72));
  if (FT_Error err = impl->openFont(data, {}, 0, impl->primary); err != 0) fatal(ftErrorText(err));
  FT_Face f = impl->primary.ft;
  impl->bold = (f->style_flags & FT_STYLE_FLAG_BOLD) != 0;
  impl->fallbacks.resize(fallbackFaces().size());
  impl->fallbackTried.assign(fallbackFaces().size(), false);
  impl->buffer = hb_buffer_create();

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
