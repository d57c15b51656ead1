// An immutable text whose copies share one set of bytes: copying one costs
// a counter increment, never the bytes. The ledger's transactions hold their
// texts this way, so that the thousands of occurrences of a recurring series,
// and the copies of a ledger that Merge and the queries make, cost a pointer
// per text instead of the text again.
//
// It reads like a const std::string: it converts to const std::string& and
// to std::string_view, compares with texts of every kind and has the string's
// read-only members. It never changes once made; assigning replaces it with
// another. Copies may be made, read and dropped on any threads at once.
#pragma once

#include <atomic>
#include <compare>
#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

namespace quorlin::ledger {

class SharedText {
 public:
  // The empty text, which holds no bytes at all.
  SharedText() noexcept = default;
  // A text of these bytes (the string's own buffer is taken over).
  SharedText(std::string s);  // NOLINT: as easy to make as a string
  SharedText(std::string_view s) : SharedText(std::string(s)) {}  // NOLINT
  SharedText(const char* s) : SharedText(std::string(s)) {}  // NOLINT

  SharedText(const SharedText& other) noexcept : n_(other.n_) {
    if (n_ != nullptr) n_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  SharedText(SharedText&& other) noexcept : n_(std::exchange(other.n_, nullptr)) {}
  SharedText& operator=(SharedText other) noexcept {
    std::swap(n_, other.n_);
    return *this;
  }
  ~SharedText() { release(); }

  const std::string& str() const noexcept { return n_ != nullptr ? n_->text : none(); }
  operator const std::string&() const noexcept { return str(); }  // NOLINT
  operator std::string_view() const noexcept { return str(); }    // NOLINT

  bool empty() const noexcept { return n_ == nullptr || n_->text.empty(); }
  size_t size() const noexcept { return str().size(); }
  size_t length() const noexcept { return str().size(); }
  const char* data() const noexcept { return str().data(); }
  const char* c_str() const noexcept { return str().c_str(); }
  std::string::const_iterator begin() const noexcept { return str().begin(); }
  std::string::const_iterator end() const noexcept { return str().end(); }
  char operator[](size_t i) const noexcept { return str()[i]; }
  char front() const noexcept { return str().front(); }
  char back() const noexcept { return str().back(); }
  std::string substr(size_t pos = 0, size_t n = std::string::npos) const { return str().substr(pos, n); }
  size_t find(std::string_view s, size_t pos = 0) const noexcept { return str().find(s, pos); }
  size_t find(char c, size_t pos = 0) const noexcept { return str().find(c, pos); }
  size_t rfind(std::string_view s, size_t pos = std::string::npos) const noexcept { return str().rfind(s, pos); }
  size_t rfind(char c, size_t pos = std::string::npos) const noexcept { return str().rfind(c, pos); }
  bool starts_with(std::string_view s) const noexcept { return str().starts_with(s); }
  bool ends_with(std::string_view s) const noexcept { return str().ends_with(s); }
  int compare(std::string_view s) const noexcept { return str().compare(s); }

  // Whether the two share their bytes (both empty counts as shared).
  bool SharesWith(const SharedText& other) const noexcept { return n_ == other.n_; }

  friend bool operator==(const SharedText& a, const SharedText& b) noexcept {
    return a.n_ == b.n_ || a.str() == b.str();
  }
  friend bool operator==(const SharedText& a, std::string_view b) noexcept { return a.str() == b; }
  friend bool operator==(const SharedText& a, const std::string& b) noexcept { return a.str() == b; }
  friend bool operator==(const SharedText& a, const char* b) noexcept { return a.str() == b; }
  friend std::strong_ordering operator<=>(const SharedText& a, const SharedText& b) noexcept {
    return a.str() <=> b.str();
  }
  friend std::strong_ordering operator<=>(const SharedText& a, std::string_view b) noexcept {
    return std::string_view(a.str()) <=> b;
  }
  friend std::strong_ordering operator<=>(const SharedText& a, const std::string& b) noexcept {
    return a.str() <=> b;
  }
  friend std::strong_ordering operator<=>(const SharedText& a, const char* b) noexcept {
    return std::string_view(a.str()) <=> std::string_view(b);
  }

  friend std::string operator+(const SharedText& a, const SharedText& b) { return a.str() + b.str(); }
  friend std::string operator+(const SharedText& a, std::string_view b) { return a.str() + std::string(b); }
  friend std::string operator+(std::string_view a, const SharedText& b) { return std::string(a) + b.str(); }
  friend std::string operator+(const SharedText& a, const char* b) { return a.str() + b; }
  friend std::string operator+(const char* a, const SharedText& b) { return a + b.str(); }
  friend std::string operator+(const SharedText& a, const std::string& b) { return a.str() + b; }
  friend std::string operator+(const std::string& a, const SharedText& b) { return a + b.str(); }

  friend std::ostream& operator<<(std::ostream& os, const SharedText& t);

 private:
  struct node {
    std::atomic<size_t> refs{1};
    std::string text;
  };

  static const std::string& none() noexcept;
  void release() noexcept;

  node* n_ = nullptr;
};

}  // namespace quorlin::ledger

template <>
struct std::hash<quorlin::ledger::SharedText> {
  size_t operator()(const quorlin::ledger::SharedText& t) const noexcept {
    return std::hash<std::string_view>{}(t.str());
  }
};
