// A canvas as a PNG file and back, for review shots and tests.
#include "app/draw/png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "app/draw/draw.h"

namespace quorlin::draw {

namespace {

// libpng reports errors through a callback that must not return; it jumps
// back to the setjmp in WritePNG after recording the text here.
struct PngErr {
  std::string text;
};

void onPngError(png_structp png, png_const_charp msg) {
  static_cast<PngErr*>(png_get_error_ptr(png))->text = msg;
  png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

}  // namespace

Status WritePNG(const Canvas& c, const std::string& path) {
  const std::string context = "png " + path;
  if (c.W() <= 0 || c.H() <= 0) return Fail(Error("empty image").Wrap(context));
  FILE* fp = std::fopen(path.c_str(), "wb");
  if (fp == nullptr) return Fail(Error::Sys(context, errno));

  PngErr err;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &err, onPngError, onPngWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    std::fclose(fp);
    return Fail(Error("out of memory").Wrap(context));
  }
  // Nothing below owns a C++ object with a destructor, so the long jump
  // skips no cleanup.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(fp);
    return Fail(Error(err.text).Wrap(context));
  }
  png_init_io(png, fp);
  png_set_IHDR(png, info, static_cast<png_uint_32>(c.W()), static_cast<png_uint_32>(c.H()), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  const uint8_t* rows = c.Pixels().data();
  const size_t stride = static_cast<size_t>(c.W()) * 4;
  for (int y = 0; y < c.H(); ++y) {
    png_write_row(png, const_cast<png_bytep>(rows + static_cast<size_t>(y) * stride));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  if (std::fclose(fp) != 0) return Fail(Error::Sys(context, errno));
  return {};
}

Result<Canvas> ReadPNG(const std::string& path) {
  const std::string context = "png " + path;
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  auto failed = [&] {
    Error e = Error(img.message[0] != '\0' ? img.message : "unreadable").Wrap(context);
    png_image_free(&img);
    return Fail(std::move(e));
  };
  if (!png_image_begin_read_from_file(&img, path.c_str())) return failed();
  img.format = PNG_FORMAT_RGBA;
  if (img.width == 0 || img.height == 0 || img.width > 1u << 14 || img.height > 1u << 14) {
    png_image_free(&img);
    return Fail(Error("image size out of range").Wrap(context));
  }
  Canvas c(static_cast<int>(img.width), static_cast<int>(img.height));
  if (!png_image_finish_read(&img, nullptr, c.Data(), 0, nullptr)) return failed();
  return c;
}

}  // namespace quorlin::draw
