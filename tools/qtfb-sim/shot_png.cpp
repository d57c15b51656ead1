#include "shot_png.h"

#include <png.h>

#include <csetjmp>
#include <vector>

namespace quorlin::qtfbsim {
namespace {

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

void noFlush(png_structp) {}

}  // namespace

Result<std::string> EncodePng(const Shot& shot) {
  if (shot.Width <= 0 || shot.Height <= 0 ||
      shot.Pixels.size() < static_cast<size_t>(shot.Width) * shot.Height * 2) {
    return Fail("png: empty picture");
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return Fail("png: out of memory");
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return Fail("png: out of memory");
  }
  std::string out;
  std::vector<png_byte> row(static_cast<size_t>(shot.Width) * 3);
  // libpng reports failures by longjmp; nothing with a destructor is created
  // between here and the end of the writing below.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return Fail("png: encoding failed");
  }
  png_set_write_fn(png, &out, appendBytes, noFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(shot.Width), static_cast<png_uint_32>(shot.Height),
               8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Screens are mostly flat colour: the fastest level already compresses
  // them well, and shots are taken often in tests.
  png_set_compression_level(png, 1);
  png_write_info(png, info);
  const uint8_t* src = shot.Pixels.data();
  for (int y = 0; y < shot.Height; ++y) {
    for (int x = 0; x < shot.Width; ++x, src += 2) {
      unsigned v = src[0] | src[1] << 8;
      unsigned r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
      row[3 * x] = static_cast<png_byte>(r << 3 | r >> 2);
      row[3 * x + 1] = static_cast<png_byte>(g << 2 | g >> 4);
      row[3 * x + 2] = static_cast<png_byte>(b << 3 | b >> 2);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace quorlin::qtfbsim
