// The spreadsheet copy of a backup: the entries as CSV, quoted the way common
// spreadsheet programs read back unchanged.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include <fmt/format.h>

#include "backup/backup.h"
#include "base/file.h"
#include "base/unicode.h"

namespace quorlin::backup {
namespace {

bool needsQuotes(std::string_view field) {
  if (field.empty()) return false;
  // A lone \. ends the data in some database loaders.
  if (field == "\\.") return true;
  if (field.find_first_of(",\"\r\n") != std::string_view::npos) return true;
  size_t n = 0;
  char32_t first = text::DecodeAt(field, 0, &n);
  // An invalid first byte decodes as U+FFFD, which is not space.
  return text::IsSpace(first);
}

void appendField(std::string& out, std::string_view field) {
  if (!needsQuotes(field)) {
    out.append(field);
    return;
  }
  out.push_back('"');
  for (char c : field) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

std::string amountText(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "+Inf" : "-Inf";
  return fmt::format("{:.2f}", x);
}

void appendRecord(std::string& out, std::initializer_list<std::string_view> fields) {
  bool first = true;
  for (std::string_view f : fields) {
    if (!first) out.push_back(',');
    first = false;
    appendField(out, f);
  }
  out.push_back('\n');
}

}  // namespace

std::string FormatCSV(const store::Store& s) {
  std::vector<const store::Entry*> entries;
  entries.reserve(s.Entries.size());
  for (const auto& e : s.Entries) entries.push_back(&e);
  std::stable_sort(entries.begin(), entries.end(),
                   [](const store::Entry* a, const store::Entry* b) { return a->Date < b->Date; });

  std::string out;
  out.reserve(64 + 80 * entries.size());
  appendRecord(out, {"Date", "Type", "Amount", "Category", "Account", "Note"});
  for (const store::Entry* e : entries) {
    appendRecord(out, {e->Date, e->Income ? "Income" : "Expense", amountText(e->Amount), e->Category,
                       e->Account, e->Note});
  }
  return out;
}

Status writeCSV(const std::string& path, const store::Store& s) {
  // Written beside the copy and renamed over it, so that a write that fails
  // (a full disk) leaves neither a cut-short copy nor a damaged older one;
  // a leftover at the scratch name from a killed write is replaced.
  const std::string tmp = path + ".new";
  if (auto st = file::WriteScratch(tmp, FormatCSV(s), 0666); !st) {
    (void)::unlink(tmp.c_str());
    return st;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    (void)::unlink(tmp.c_str());
    return Fail(Error::Sys("rename " + tmp + " " + path, err));
  }
  return {};
}

}  // namespace quorlin::backup
