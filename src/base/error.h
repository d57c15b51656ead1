// Errors are values: every operation that can fail returns Result<T> or
// Status, never throws. An Error carries the text the user or the log sees,
// built as "context: cause" by each layer it passes through, and the errno of
// the system call at its root (0 when there is none), so callers can still
// tell "file missing" from other failures.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace quorlin {

class Error {
 public:
  Error() = default;
  explicit Error(std::string text, int code = 0) : text_(std::move(text)), code_(code) {}

  // The system error errnum as the C library words it ("No such file or directory").
  static Error Sys(int errnum);
  // "context: " followed by the system error's text.
  static Error Sys(std::string_view context, int errnum);

  // A new error reading "context: " + Text(), keeping Code().
  Error Wrap(std::string_view context) const;

  const std::string& Text() const { return text_; }
  int Code() const { return code_; }

 private:
  std::string text_;
  int code_ = 0;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(std::string text, int code = 0) {
  return std::unexpected(Error(std::move(text), code));
}
inline std::unexpected<Error> Fail(Error e) { return std::unexpected(std::move(e)); }

}  // namespace quorlin
