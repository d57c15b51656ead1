// LoadStore on what an entries.json or a backup file may hold: a file the
// user edited, one cut short, or any bytes at all.
//
// Properties: no crash; an error always reads "PATH is damaged: ..." (the
// file exists, so nothing else can go wrong); and a store that loads is
// never changed by being written back: Encode succeeds (every amount JSON
// can hold) and decodes to the same store, so a save after a load loses
// nothing. Its CSV copy is formatted too.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "backup/backup.h"
#include "fuzz/fuzz_target.h"
#include "store/store.h"

namespace {

// One file reused for every input, in a folder of this process's own. The
// path lives as long as the process, for the clean-up at its end.
const std::string& scratchPath() {
  static const std::string* path = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "quorlin-fuzz-XXXXXX").string();
    const char* dir = ::mkdtemp(tmpl.data());
    FUZZ_CHECK(dir != nullptr);
    auto* p = new std::string(std::string(dir) + "/entries.json");
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(std::filesystem::path(scratchPath()).parent_path(), ec);
    });
    return p;
  }();
  return *path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = scratchPath();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  {
    // No flush to the disk: nothing here outlives the process.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    FUZZ_CHECK(out.good());
  }
  auto s = quorlin::store::LoadStore(path);
  if (!s) {
    FUZZ_CHECK(s.error().Text().starts_with(path + " is damaged: "));
    return 0;
  }
  auto encoded = s->Encode();
  FUZZ_CHECK(encoded.has_value());
  auto again = quorlin::store::DecodeStore(*encoded);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(*again == *s);
  // Writing settles at once: after one round (which may only normalise a
  // number's form, such as -0 to 0) every later save is byte for byte the
  // same.
  auto twice = again->Encode();
  FUZZ_CHECK(twice.has_value());
  auto third = quorlin::store::DecodeStore(*twice);
  FUZZ_CHECK(third.has_value() && *third == *s);
  auto fourth = third->Encode();
  FUZZ_CHECK(fourth.has_value() && *fourth == *twice);
  (void)quorlin::backup::FormatCSV(*s);
  return 0;
}
