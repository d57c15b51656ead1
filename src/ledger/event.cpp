// Decoding record bodies. This runs once per record, hundreds of thousands of
// times for a large sync folder, so keys are matched by hand instead of
// through json::Fields, with the same rules.
#include "ledger/event.h"

#include <array>

namespace quorlin::ledger {
namespace {

namespace sj = simdjson;
using sj::dom::element_type;

// One known key: where its value goes. Exactly one destination is set.
struct field {
  std::string_view name;   // as the phone writes it
  std::string_view lower;  // the same, lower-cased, for ASCII keys
  std::string_view event::*text = nullptr;
  bool event::*boolean = nullptr;
  int64_t event::*integer = nullptr;
  double event::*number = nullptr;
};

field textField(std::string_view n, std::string_view l, std::string_view event::*m) { return {n, l, m}; }
field boolField(std::string_view n, std::string_view l, bool event::*m) { return {n, l, nullptr, m}; }
field intField(std::string_view n, std::string_view l, int64_t event::*m) { return {n, l, nullptr, nullptr, m}; }
field numberField(std::string_view n, std::string_view l, double event::*m) {
  return {n, l, nullptr, nullptr, nullptr, m};
}

const std::array<field, 23> kFields = {
    textField("entity", "entity", &event::Entity),
    intField("action", "action", &event::Action),
    textField("name", "name", &event::Name),
    boolField("isDefault", "isdefault", &event::IsDefault),
    numberField("startingBalance", "startingbalance", &event::StartingBalance),
    textField("type", "type", &event::Type),
    textField("date", "date", &event::Date),
    textField("categoryName", "categoryname", &event::CategoryName),
    numberField("amount", "amount", &event::Amount),
    textField("note", "note", &event::Note),
    textField("profile", "profile", &event::Profile),
    boolField("recurring", "recurring", &event::Recurring),
    textField("recurringType", "recurringtype", &event::RecurringType),
    intField("recurringPeriod", "recurringperiod", &event::RecurringPeriod),
    textField("endDate", "enddate", &event::EndDate),
    intField("occurrenceNumber", "occurrencenumber", &event::Occurrence),
    textField("originalType", "originaltype", &event::OrigType),
    textField("originalDate", "originaldate", &event::OrigDate),
    textField("originalCategoryName", "originalcategoryname", &event::OrigCategory),
    numberField("originalAmount", "originalamount", &event::OrigAmount),
    textField("originalNote", "originalnote", &event::OrigNote),
    textField("originalProfile", "originalprofile", &event::OrigProfile),
    boolField("originalRecurring", "originalrecurring", &event::OrigRecurring),
};

constexpr size_t kLongestName = 20;  // "originalcategoryname"

const field* lookup(std::string_view key) {
  char lowered[kLongestName];
  bool ascii = true;
  for (char c : key) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    if (key.size() > kLongestName) return nullptr;
    for (size_t i = 0; i < key.size(); ++i) {
      char c = key[i];
      lowered[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    std::string_view k(lowered, key.size());
    for (const field& f : kFields) {
      if (f.lower == k) return &f;
    }
    return nullptr;
  }
  // Keys outside ASCII can still fold onto a name (the Kelvin sign onto k).
  for (const field& f : kFields) {
    if (json::KeyMatches(key, f.name)) return &f;
  }
  return nullptr;
}

bool store(const field& f, json::Value v, event* e) {
  const element_type t = v.type();
  if (f.text) {
    if (t != element_type::STRING) return false;
    e->*f.text = std::string_view(v);
  } else if (f.boolean) {
    if (t != element_type::BOOL) return false;
    e->*f.boolean = bool(v);
  } else if (f.integer) {
    // A fraction, an exponent or a value past signed 64 bits is not an integer.
    if (t != element_type::INT64) return false;
    e->*f.integer = int64_t(v);
  } else {
    switch (t) {
      case element_type::INT64: e->*f.number = double(int64_t(v)); break;
      case element_type::UINT64: e->*f.number = double(uint64_t(v)); break;
      case element_type::DOUBLE: e->*f.number = double(v); break;
      default: return false;
    }
  }
  return true;
}

bool fitsIn64Bits(std::string_view digits, bool negative) {
  std::string_view limit = negative ? "9223372036854775808" : "18446744073709551615";
  if (digits.size() != limit.size()) return digits.size() < limit.size();
  return digits <= limit;
}

// The JSON parser refuses whole-number literals beyond 64 bits, which are
// valid JSON and, where a number belongs, an ordinary (if huge) amount.
// Giving each such literal a ".0" lets them read as doubles; an integer field
// still refuses them. Empty when there is no such literal.
std::string widenHugeIntegers(std::string_view s) {
  std::string out;
  size_t copied = 0;
  for (size_t i = 0; i < s.size();) {
    char c = s[i];
    if (c == '"') {
      for (++i; i < s.size() && s[i] != '"'; ++i) {
        if (s[i] == '\\') ++i;
      }
      ++i;
      continue;
    }
    if (c != '-' && (c < '0' || c > '9')) {
      ++i;
      continue;
    }
    size_t start = i;
    bool whole = true;
    for (++i; i < s.size(); ++i) {
      char d = s[i];
      if (d == '.' || d == 'e' || d == 'E' || d == '+' || d == '-') {
        whole = false;
      } else if (d < '0' || d > '9') {
        break;
      }
    }
    bool negative = c == '-';
    std::string_view digits = s.substr(start + (negative ? 1 : 0), i - start - (negative ? 1 : 0));
    if (whole && !digits.empty() && !fitsIn64Bits(digits, negative)) {
      out.append(s.substr(copied, i - copied));
      out += ".0";
      copied = i;
    }
  }
  if (copied == 0) return {};
  out.append(s.substr(copied));
  return out;
}

bool decodeObject(json::Value root, event* e) {
  if (root.type() != element_type::OBJECT) return false;
  for (auto member : sj::dom::object(root)) {
    const field* f = lookup(member.key);
    if (f == nullptr || member.value.is_null()) continue;
    if (!store(*f, member.value, e)) return false;
  }
  return true;
}

}  // namespace

bool decodeEvent(json::Parser& parser, std::string_view body, event* e) {
  *e = event{};
  auto root = parser.Parse(body);
  if (!root) {
    std::string widened = widenHugeIntegers(body);
    if (widened.empty()) return false;
    root = parser.Parse(widened);
    if (!root) return false;
  }
  return decodeObject(*root, e);
}

}  // namespace quorlin::ledger
