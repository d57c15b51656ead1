// The draw module's tests look at a face's internals through this friend of
// Face (draw.h declares it).
#pragma once

#include <memory>
#include <mutex>
#include <string_view>

#include "app/draw/face_impl.h"

namespace quorlin::draw {

struct FaceProbe {
  using Impl = Face::Impl;
  static const Face::Impl& impl(const Face& f) { return *f.impl_; }
  static std::shared_ptr<const Shaped> shape(const Face& f, std::string_view s) {
    std::lock_guard lock(f.impl_->mu);
    return f.impl_->shape(s);
  }
};

}  // namespace quorlin::draw
