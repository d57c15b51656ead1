// The body of a sync record, decoded. Internal to the ledger module.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/json.h"

namespace quorlin::ledger {

// Texts point into the parser that decoded the event and stay valid until
// its next Parse.
struct event {
  std::string_view Entity;  // "Profile" or "Transaction"
  int64_t Action = 0;
  std::string_view Name;  // profile fields
  bool IsDefault = false;
  double StartingBalance = 0;
  std::string_view Type;  // transaction fields
  std::string_view Date;
  std::string_view CategoryName;
  double Amount = 0;
  std::string_view Note;
  std::string_view Profile;
  bool Recurring = false;
  std::string_view RecurringType;
  int64_t RecurringPeriod = 0;
  std::string_view EndDate;
  int64_t Occurrence = 0;
  std::string_view OrigType;  // edit: the transaction before the edit
  std::string_view OrigDate;
  std::string_view OrigCategory;
  double OrigAmount = 0;
  std::string_view OrigNote;
  std::string_view OrigProfile;
  bool OrigRecurring = false;
};

// Decodes body into *e. False when the body is not readable: not one JSON
// object, or a known key holding a value of another type than its field's
// (null leaves a field empty). Keys match ignoring case; unknown keys and
// their values are ignored.
bool decodeEvent(json::Parser& parser, std::string_view body, event* e);

}  // namespace quorlin::ledger
