#include "ledger/shared_text.h"

#include <ostream>

namespace quorlin::ledger {

SharedText::SharedText(std::string s) {
  // The empty text holds nothing, so that every empty one shares with every other.
  if (!s.empty()) n_ = new node{.text = std::move(s)};
}

const std::string& SharedText::none() noexcept {
  static const std::string empty;
  return empty;
}

void SharedText::release() noexcept {
  // The last owner sees every other owner's reads before it frees the bytes.
  if (n_ != nullptr && n_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete n_;
  n_ = nullptr;
}

std::ostream& operator<<(std::ostream& os, const SharedText& t) { return os << t.str(); }

}  // namespace quorlin::ledger
