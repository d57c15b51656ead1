// The draw module's tests look at a face's internals through this friend of
// Face (draw.h declares it).
#pragma once

#include <memory>
#include <mutex>
#include <string_view>

#include "app/draw/face_impl.h"
#include "app/draw/fallback.h"

namespace quorlin::draw {

struct FaceProbe {
  using Impl = Face::Impl;
  static const Face::Impl& impl(const Face& f) { return *f.impl_; }
  static std::shared_ptr<const Shaped> shape(const Face& f, std::string_view s) {
    std::lock_guard lock(f.impl_->mu);
    return f.impl_->shape(s);
  }
  // Makes fallback face k of f the one in file, as the fonts folder would
  // give it; false when it does not open (then f has none for k).
  static bool useFallback(const Face& f, size_t k, FontFile file) {
    const Impl& im = *f.impl_;
    std::lock_guard lock(im.mu);
    im.fallbackTried[k] = true;
    auto font = std::make_unique<Font>();
    if (im.openFont({}, file, fallbackFaces()[k].index, *font) != 0) return false;
    im.fallbacks[k] = std::move(font);
    return true;
  }
  // Whether the glyph renders as some ink in its font.
  static bool inks(const Face& f, const PlacedGlyph& g) {
    std::lock_guard lock(f.impl_->mu);
    const Glyph& gl = f.impl_->font(g.font).glyph(g.index);
    return !gl.failed && gl.w > 0 && gl.h > 0;
  }
};

}  // namespace quorlin::draw
