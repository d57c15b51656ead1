// Key tables, suggestion lists and the effect of one key tap.
#include "app/inputs/keys.h"

#include <vector>

#include "base/unicode.h"
#include "store/categories.h"

namespace quorlin::app {
namespace {

struct KeyShare {
  std::string_view label;
  int share;
};
// Each row's shares add up to 100. For example, SHIFT 15 + seven letters × 10 + DEL 15 = 100, and
// four keys × 10 + SPACE 40 + DONE 20 = 100.
constexpr KeyShare kKeyShares[] = {{"SHIFT", 15}, {"DEL", 15}, {"SPACE", 40}, {"DONE", 20}};

// Names only ever suggested, never offered as categories by themselves.
constexpr std::string_view kExtraExpense[] = {
    "Coffee",        "Clothing",  "Kids",     "Pets",      "Education", "Subscriptions",
    "Gym & sports",  "Home repairs", "Car maintenance", "Parking", "Taxes", "Charity",
    "Personal care", "Electronics", "Hobbies", "Alcohol",  "Bank fees", "Childcare",
    "Mortgage",      "Rent",      "Loans"};
constexpr std::string_view kExtraIncome[] = {"Bonus", "Freelance", "Rental income", "Interest",
                                             "Investments", "Tips", "Pension", "Child benefit"};

// Copies the defaults first, then the extras, into owned strings.
template <class Defaults, class Extras>
std::vector<std::string> joined(const Defaults& defaults, const Extras& extras) {
  std::vector<std::string> out;
  for (std::string_view n : defaults) out.emplace_back(n);
  for (std::string_view n : extras) out.emplace_back(n);
  return out;
}

// Built on first use from the store's own default lists, so a suggestion and
// a default category can never drift apart.
const std::vector<std::string>& expenseSuggestions() {
  // A function-local static is built once on first call and reused afterwards.
  static const std::vector<std::string> list = joined(store::defaultExpense, kExtraExpense);
  return list;
}
const std::vector<std::string>& incomeSuggestions() {
  static const std::vector<std::string> list = joined(store::defaultIncome, kExtraIncome);
  return list;
}

// onChange runs only after the new text is stored, so it sees the updated value.
void setText(kbState& kb, std::string text, const std::function<void()>& onChange) {
  kb.text = std::move(text);
  if (onChange) onChange();
}

}  // namespace

int keyShare(std::string_view label) {
  for (const KeyShare& k : kKeyShares) {
    if (k.label == label) return k.share;
  }
  // Any label not in the table, such as a letter, gets 10 percent.
  return 10;
}

// The span views a static vector, so it stays valid after the call.
std::span<const std::string> suggestionList(bool income) {
  return income ? incomeSuggestions() : expenseSuggestions();
}

void typeKey(kbState& kb, std::string_view label, const std::function<void()>& onChange,
             const std::function<void(const std::string&)>& onDone) {
  if (label == "DONE") {
    // The trimmed copy goes to onDone, and kb.text itself stays untrimmed.
    if (onDone) onDone(std::string(text::Trim(kb.text)));
    return;
  }
  if (label == "SHIFT") {
    kb.shift = !kb.shift;
    return;
  }
  if (label == "SPACE") {
    // The check comes before adding one byte, so SPACE stops the text at kMaxTypedBytes.
    if (kb.text.size() < kMaxTypedBytes) setText(kb, kb.text + " ", onChange);
    return;
  }
  if (label == "DEL") {
    // DropLastChar removes a whole UTF-8 character, not a single byte.
    if (!kb.text.empty()) setText(kb, std::string(text::DropLastChar(kb.text)), onChange);
    return;
  }
  // The limit is checked once before the whole label is appended.
  if (kb.text.size() >= kMaxTypedBytes) return;
  std::string next = kb.text;
  for (char32_t c : text::CodePoints(label)) {
    if (kb.shift) {
      c = text::Upper(c);
      // Shift upper-cases only the first code point and is then used up.
      kb.shift = false;
    }
    text::AppendUtf8(next, c);
  }
  setText(kb, std::move(next), onChange);
}

}  // namespace quorlin::app
