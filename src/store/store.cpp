// The store file: decoding with the program's JSON rules, the fixed byte
// layout of the encoding, and the save that survives a power cut.
#include "store/store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "base/file.h"
#include "base/json.h"
#include "base/json_writer.h"
#include "base/unicode.h"

namespace quorlin::store {
namespace {

namespace sj = simdjson;
using json::Value;

// json::KeyMatches, with a shortcut for the usual all-ASCII key: every store
// is decoded in full each time a backup is listed, and Unicode folding of
// every key against every field name was most of that work.
bool KeyMatches(std::string_view key, std::string_view name) {
  bool ascii = true;
  for (char c : key) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (!ascii) return json::KeyMatches(key, name);
  if (key.size() != name.size()) return false;
  for (size_t i = 0; i < key.size(); ++i) {
    char a = key[i], b = name[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

Status decodeEntry(Value v, Entry* e) {
  if (v.type() != sj::dom::element_type::OBJECT) {
    return Fail("entries: cannot read a value other than an object as an entry");
  }
  for (auto field : sj::dom::object(v)) {
    Value x = field.value;
    if (x.is_null()) continue;
    std::string_view k = field.key;
    Status st;
    if (KeyMatches(k, "id")) {
      st = json::ReadText(x, "id", &e->ID);
    } else if (KeyMatches(k, "income")) {
      st = json::ReadBool(x, "income", &e->Income);
    } else if (KeyMatches(k, "date")) {
      st = json::ReadText(x, "date", &e->Date);
    } else if (KeyMatches(k, "amount")) {
      st = json::ReadNumber(x, "amount", &e->Amount);
    } else if (KeyMatches(k, "category")) {
      st = json::ReadText(x, "category", &e->Category);
    } else if (KeyMatches(k, "account")) {
      st = json::ReadText(x, "account", &e->Account);
    } else if (KeyMatches(k, "note")) {
      st = json::ReadText(x, "note", &e->Note);
    }
    if (!st) return st;
  }
  return {};
}

Status decodeEntries(Value v, std::vector<Entry>* out) {
  if (v.type() != sj::dom::element_type::ARRAY) {
    return Fail("entries: cannot read a value other than a list as the entries");
  }
  sj::dom::array items(v);
  std::vector<Entry> list;
  list.reserve(items.size());
  for (Value item : items) {
    Entry& e = list.emplace_back();
    // A null element is an entry with every field empty.
    if (item.is_null()) continue;
    if (auto st = decodeEntry(item, &e); !st) return st;
  }
  *out = std::move(list);
  return {};
}

// Both lists of one record; members of a repeated key apply on top of the
// ones before, as the fields of the store do.
Status decodeLists(Value v, std::string_view name, CategoryLists* out) {
  if (v.type() != sj::dom::element_type::OBJECT) {
    return Fail(std::string(name) + ": cannot read a value other than an object as the lists");
  }
  for (auto field : sj::dom::object(v)) {
    if (field.value.is_null()) continue;
    Status st;
    if (KeyMatches(field.key, "expense")) {
      st = json::ReadTextList(field.value, "expense", &out->Expense);
    } else if (KeyMatches(field.key, "income")) {
      st = json::ReadTextList(field.value, "income", &out->Income);
    }
    if (!st) return st;
  }
  return {};
}

void writeList(json::Writer& w, std::string_view key, const std::vector<std::string>& list) {
  if (list.empty()) return;
  w.Key(key);
  w.BeginArray();
  for (const auto& s : list) w.String(s);
  w.EndArray();
}

void writeLists(json::Writer& w, std::string_view key, const CategoryLists& lists) {
  w.Key(key);
  w.BeginObject();
  writeList(w, "expense", lists.Expense);
  writeList(w, "income", lists.Income);
  w.EndObject();
}

bool containsName(const std::vector<std::string>& list, std::string_view name) {
  for (const auto& s : list) {
    if (text::SameName(s, name)) return true;
  }
  return false;
}

// The text with ".0" after every integer literal of 20 digits or more, or
// nullopt when it has none. Our writer puts amounts from about 1e19 up to
// 1e21 in plain digits (as other JSON writers do), and the parser refuses
// integers beyond 64 bits instead of reading them as numbers; with a
// fraction they read as the same double.
std::optional<std::string> widenBigIntegers(std::string_view text) {
  std::string out;
  bool changed = false, inString = false;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (inString) {
      out.push_back(c);
      if (c == '\\' && i + 1 < text.size()) {
        out.push_back(text[++i]);
      } else if (c == '"') {
        inString = false;
      }
      ++i;
      continue;
    }
    if (c == '"') inString = true;
    if (c != '-' && (c < '0' || c > '9')) {
      out.push_back(c);
      ++i;
      continue;
    }
    size_t end = i + 1;
    while (end < text.size() && std::string_view("0123456789+-.eE").find(text[end]) != std::string_view::npos) ++end;
    std::string_view token = text.substr(i, end - i);
    out.append(token);
    size_t digits = token.size() - (token[0] == '-' ? 1 : 0);
    if (digits >= 20 && token.find_first_not_of("0123456789", token[0] == '-' ? 1 : 0) == std::string_view::npos) {
      out.append(".0");
      changed = true;
    }
    i = end;
  }
  if (!changed) return std::nullopt;
  return out;
}

}  // namespace

Result<Store> DecodeStore(std::string_view text) {
  json::Parser parser;
  return DecodeStore(text, parser);
}

Result<Store> DecodeStore(std::string_view text, json::Parser& parser) {
  auto root = parser.Parse(text);
  std::optional<std::string> widened;
  if (!root && (widened = widenBigIntegers(text))) {
    if (auto again = parser.Parse(*widened)) root = again;
  }
  if (!root) return Fail(root.error());
  Value v = *root;
  Store s;
  // A document that is only null leaves every field empty, as null does for
  // any field.
  if (v.is_null()) return s;
  if (v.type() != sj::dom::element_type::OBJECT) {
    return Fail("cannot read a value other than an object as a store");
  }
  for (auto field : sj::dom::object(v)) {
    Value x = field.value;
    if (x.is_null()) continue;
    std::string_view k = field.key;
    Status st;
    if (KeyMatches(k, "entries")) {
      st = decodeEntries(x, &s.Entries);
      if (st) s.entriesSeen = true;
    } else if (KeyMatches(k, "accounts")) {
      st = json::ReadTextList(x, "accounts", &s.Accounts);
    } else if (KeyMatches(k, "categories")) {
      st = decodeLists(x, "categories", &s.Categories);
    } else if (KeyMatches(k, "hidden")) {
      st = decodeLists(x, "hidden", &s.Hidden);
    }
    if (!st) return Fail(st.error());
  }
  return s;
}

Result<Store> LoadStore(const std::string& path) {
  auto text = file::Read(path, kMaxStoreBytes);
  if (!text) {
    if (text.error().Code() == ENOENT) return Store{};
    return Fail(text.error());
  }
  auto s = DecodeStore(*text);
  if (!s) return Fail(s.error().Wrap(path + " is damaged"));
  return s;
}

Result<std::string> Store::Encode() const {
  json::Writer w(true);
  w.BeginObject();
  w.Key("entries");
  if (Entries.empty() && !entriesSeen) {
    w.Null();
  } else {
    w.BeginArray();
    for (const Entry& e : Entries) {
      w.BeginObject();
      w.Key("id");
      w.String(e.ID);
      w.Key("income");
      w.Bool(e.Income);
      w.Key("date");
      w.String(e.Date);
      w.Key("amount");
      w.Number(e.Amount);
      w.Key("category");
      w.String(e.Category);
      w.Key("account");
      w.String(e.Account);
      if (!e.Note.empty()) {
        w.Key("note");
        w.String(e.Note);
      }
      w.EndObject();
    }
    w.EndArray();
  }
  writeList(w, "accounts", Accounts);
  writeLists(w, "categories", Categories);
  writeLists(w, "hidden", Hidden);
  w.EndObject();
  return w.Finish();
}

Status Store::Save(const std::string& path) const {
  auto text = Encode();
  if (!text) return Fail(text.error());
  const std::string tmp = path + ".new";
  // The new content must be on the disk before the rename makes it the store
  // file, or a power cut could leave an empty file under the old name.
  if (auto st = file::WriteScratch(tmp, *text, 0600); !st) {
    // A half-written scratch file is of no use, and on a full disk it holds
    // the room the next save needs.
    (void)::unlink(tmp.c_str());
    return st;
  }
  // Only a store file is worth keeping as the previous version: when the
  // path is something else (a directory), the ".bak" that is there already
  // is the last good store and stays.
  struct stat info{};
  if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    const std::string bak = path + ".bak";
    (void)::unlink(bak.c_str());
    while (::link(path.c_str(), bak.c_str()) != 0 && errno == EINTR) {
    }
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    return Fail(Error::Sys("rename " + tmp + " " + path, errno));
  }
  // The rename (and the ".bak" link) are only durable once the folder is.
  // Filesystems that cannot flush a folder answer EINVAL; there is nothing
  // more to do on them.
  if (auto st = file::SyncDir(file::DirName(path)); !st && st.error().Code() != EINVAL) return st;
  return {};
}

void Store::AddAccount(std::string_view name) {
  if (!containsName(Accounts, name)) Accounts.emplace_back(name);
}

void Store::RemoveAccount(std::string_view name) { Accounts = dropName(Accounts, name); }

std::optional<size_t> Store::Find(std::string_view id, std::optional<size_t> at) const {
  if (at && *at < Entries.size() && Entries[*at].ID == id) return at;
  for (size_t i = 0; i < Entries.size(); ++i) {
    if (Entries[i].ID == id) return i;
  }
  return std::nullopt;
}

void Store::Delete(std::string_view id, std::optional<size_t> at) {
  if (auto i = Find(id, at)) {
    Entries.erase(Entries.begin() + static_cast<std::ptrdiff_t>(*i));
    entriesSeen = true;
  }
}

void Store::AddCategory(bool income, std::string_view name) {
  auto& list = income ? Categories.Income : Categories.Expense;
  auto& hidden = income ? Hidden.Income : Hidden.Expense;
  if (!containsName(list, name)) list.emplace_back(name);
  hidden = dropName(hidden, name);
}

void Store::RemoveCategory(bool income, std::string_view name) {
  auto& list = income ? Categories.Income : Categories.Expense;
  auto& hidden = income ? Hidden.Income : Hidden.Expense;
  list = dropName(list, name);
  if (!containsName(hidden, name)) hidden.emplace_back(name);
}

std::vector<std::string> dropName(const std::vector<std::string>& list, std::string_view name) {
  std::vector<std::string> out;
  out.reserve(list.size());
  for (const auto& s : list) {
    if (!text::SameName(s, name)) out.push_back(s);
  }
  return out;
}

}  // namespace quorlin::store
