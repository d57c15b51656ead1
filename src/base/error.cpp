/*
 * Builds errors from errno values in the C library's wording and prefixes context onto existing
 * errors, keeping their code.
 */
#include "base/error.h"

#include <cstring>

namespace quorlin {

Error Error::Sys(int errnum) { return Error(std::strerror(errnum), errnum); }

Error Error::Sys(std::string_view context, int errnum) {
  return Error(std::string(context) + ": " + std::strerror(errnum), errnum);
}

Error Error::Wrap(std::string_view context) const {
  return Error(std::string(context) + ": " + text_, code_);
}

}  // namespace quorlin
