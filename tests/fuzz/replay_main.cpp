// A stand-in for libFuzzer's driver in the ordinary sanitizer build: runs a
// target on every file of its seed corpus and saved crashes, then on a fixed
// series of mutations of them. The series depends only on the seed, so a run
// that fails fails again the same way; the input that broke it is written to
// crash-<target>-<run> in the working folder before the process dies.
//
//   NAME_fuzz_replay [-runs=N] [-seed=S] [-max_len=L] [-dict=FILE] PATH...
//
// PATH is a file or a folder of files (not descended into). -dict takes
// libFuzzer's dictionary format: one "token" per line, with \\, \" and \xNN.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_target.h"

extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The input being run, for the death callback; plain globals because a
// signal handler may read them.
const uint8_t* gCurrent = nullptr;
size_t gCurrentSize = 0;
char gCrashPath[4096] = "";

void saveCurrent() {
  if (gCurrent == nullptr || gCrashPath[0] == '\0') return;
  FILE* f = std::fopen(gCrashPath, "wb");
  if (f == nullptr) return;
  std::fwrite(gCurrent, 1, gCurrentSize, f);
  std::fclose(f);
  std::fprintf(stderr, "fuzz replay: input written to %s\n", gCrashPath);
  gCurrent = nullptr;
}

void onFatalSignal(int sig) {
  saveCurrent();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

Bytes readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The quoted tokens of a libFuzzer dictionary; lines that do not read are
// skipped, as libFuzzer would refuse them.
std::vector<Bytes> readDict(const fs::path& p) {
  std::vector<Bytes> out;
  std::ifstream in(p);
  std::string line;
  while (std::getline(in, line)) {
    size_t open = line.find('"');
    size_t close = line.rfind('"');
    if (line.empty() || line[0] == '#' || open == std::string::npos || close <= open) continue;
    Bytes token;
    for (size_t i = open + 1; i < close; ++i) {
      if (line[i] != '\\' || i + 1 >= close) {
        token.push_back(static_cast<uint8_t>(line[i]));
        continue;
      }
      char e = line[++i];
      if (e == 'x' && i + 2 < close && hexDigit(line[i + 1]) >= 0 && hexDigit(line[i + 2]) >= 0) {
        token.push_back(static_cast<uint8_t>(hexDigit(line[i + 1]) * 16 + hexDigit(line[i + 2])));
        i += 2;
      } else {
        token.push_back(static_cast<uint8_t>(e));
      }
    }
    if (!token.empty()) out.push_back(std::move(token));
  }
  return out;
}

class Mutator {
 public:
  Mutator(uint64_t seed, const std::vector<Bytes>& corpus, const std::vector<Bytes>& dict, size_t maxLen)
      : rng_(seed), corpus_(corpus), dict_(dict), maxLen_(maxLen) {}

  // One to four changes to a copy of a corpus input.
  Bytes Next() {
    Bytes b = corpus_.empty() ? Bytes{} : corpus_[pick(corpus_.size())];
    int changes = 1 + static_cast<int>(pick(4));
    for (int i = 0; i < changes; ++i) mutate(b);
    if (b.size() > maxLen_) b.resize(maxLen_);
    return b;
  }

 private:
  size_t pick(size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }

  uint8_t interesting() {
    static constexpr uint8_t kBytes[] = {0,   1,   0x7f, 0x80, 0xff, '"', '\\', '{', '}', '[', ']', ',', ':',
                                         '0', '9', '-',  '.',  'e',  ' ', '\n', '*', '~', '/', '?', '&', '=', '%'};
    return kBytes[pick(sizeof kBytes)];
  }

  void insert(Bytes& b, const Bytes& what) {
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(pick(b.size() + 1)), what.begin(), what.end());
  }

  void mutate(Bytes& b) {
    switch (pick(9)) {
      case 0:  // flip a bit
        if (!b.empty()) b[pick(b.size())] ^= static_cast<uint8_t>(1u << pick(8));
        break;
      case 1:  // a byte that means something to a parser
        if (!b.empty()) b[pick(b.size())] = interesting();
        break;
      case 2:  // any byte
        if (!b.empty()) b[pick(b.size())] = static_cast<uint8_t>(pick(256));
        break;
      case 3: {  // drop a run
        if (b.empty()) break;
        size_t at = pick(b.size());
        size_t n = 1 + pick(std::min<size_t>(b.size() - at, 64));
        b.erase(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
        break;
      }
      case 4: {  // insert a few bytes
        Bytes what(1 + pick(8));
        for (auto& x : what) x = pick(2) ? interesting() : static_cast<uint8_t>(pick(256));
        insert(b, what);
        break;
      }
      case 5: {  // repeat a run somewhere else
        if (b.empty()) break;
        size_t at = pick(b.size());
        size_t n = 1 + pick(std::min<size_t>(b.size() - at, 128));
        insert(b, Bytes(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n)));
        break;
      }
      case 6: {  // this input's head, another's tail
        if (corpus_.empty()) break;
        const Bytes& other = corpus_[pick(corpus_.size())];
        b.resize(pick(b.size() + 1));
        b.insert(b.end(), other.begin() + static_cast<std::ptrdiff_t>(pick(other.size() + 1)), other.end());
        break;
      }
      case 7:  // a dictionary token
        if (!dict_.empty()) insert(b, dict_[pick(dict_.size())]);
        break;
      case 8:  // cut short
        b.resize(pick(b.size() + 1));
        break;
    }
  }

  std::mt19937_64 rng_;
  const std::vector<Bytes>& corpus_;
  const std::vector<Bytes>& dict_;
  size_t maxLen_;
};

void run(const Bytes& input) {
  gCurrent = input.data();
  gCurrentSize = input.size();
  // libFuzzer never hands a target a null pointer; nor do we.
  static const uint8_t kEmpty = 0;
  LLVMFuzzerTestOneInput(input.empty() ? &kEmpty : input.data(), input.size());
  gCurrent = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  long runs = 0;
  uint64_t seed = 1;
  size_t maxLen = 65536;
  std::vector<Bytes> dict;
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a.starts_with("-runs=")) {
      runs = std::stol(std::string(a.substr(6)));
    } else if (a.starts_with("-seed=")) {
      seed = std::stoull(std::string(a.substr(6)));
    } else if (a.starts_with("-max_len=")) {
      maxLen = std::stoul(std::string(a.substr(9)));
    } else if (a.starts_with("-dict=")) {
      dict = readDict(std::string(a.substr(6)));
    } else if (a.starts_with("-")) {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    } else if (fs::is_directory(a)) {
      for (const auto& e : fs::directory_iterator(a)) {
        if (e.is_regular_file()) files.push_back(e.path());
      }
    } else if (fs::is_regular_file(a)) {
      files.emplace_back(a);
    } else {
      std::fprintf(stderr, "no such corpus: %s\n", argv[i]);
      return 2;
    }
  }
  std::sort(files.begin(), files.end());

  std::string target = fs::path(argv[0]).filename().string();
  if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(saveCurrent);
  for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) ::signal(sig, onFatalSignal);

  std::vector<Bytes> corpus;
  for (const auto& f : files) {
    std::snprintf(gCrashPath, sizeof gCrashPath, "crash-%s-%s", target.c_str(), f.filename().c_str());
    corpus.push_back(readFile(f));
    run(corpus.back());
  }
  Mutator m(seed, corpus, dict, maxLen);
  for (long i = 0; i < runs; ++i) {
    std::snprintf(gCrashPath, sizeof gCrashPath, "crash-%s-seed%llu-run%ld", target.c_str(),
                  static_cast<unsigned long long>(seed), i);
    run(m.Next());
  }
  std::printf("%s: %zu files replayed, %ld mutations run\n", target.c_str(), files.size(), runs);
  return 0;
}
