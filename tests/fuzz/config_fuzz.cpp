// The config.json reader on any bytes: the user writes this file by hand.
//
// Properties: no crash; text that is not JSON changes no setting; a value
// that decodes is one of the document's (so a refresh period is whatever
// integer was written, the start-up code clamps it).
#include <string>

#include "fuzz/fuzz_target.h"
#include "main/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  quorlin::program::ConfigRead got = quorlin::program::DecodeConfig(text);
  const quorlin::program::Config defaults;
  if (got.err && got.err->Text().starts_with("invalid JSON")) {
    FUZZ_CHECK(got.config.DropboxURL == defaults.DropboxURL);
    FUZZ_CHECK(got.config.Timezone == defaults.Timezone);
    FUZZ_CHECK(got.config.RefreshMinutes == defaults.RefreshMinutes);
  }
  return 0;
}
