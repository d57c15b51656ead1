// Frame presentation on the Paper Pro's 1620 × 2160 screen, each beside the
// plain memory operation it should stay close to:
//   an unchanged frame  vs  memcmp of the two frames (target: about 1.2×)
//   a full conversion   vs  memcpy of the RGBA frame (target: about 2×)
// Run with --benchmark_repetitions=N to get medians and spreads.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "main/present.h"

namespace {

constexpr int kW = 1620;
constexpr int kH = 2160;
constexpr size_t kFrameBytes = size_t{kW} * kH * 4;

// A display that only holds the framebuffer.
class NullDisplay : public quorlin::qtfb::Display {
 public:
  NullDisplay() : fb_(size_t{kW} * kH * 2) {}
  std::span<uint8_t> Framebuffer() override { return fb_; }
  quorlin::Status FullUpdate() override { return {}; }
  quorlin::Status PartialUpdate(int, int, int, int) override { return {}; }
  quorlin::Status RequestFullRefresh() override { return {}; }
  quorlin::Status SetRefreshMode(int32_t) override { return {}; }

 private:
  std::vector<uint8_t> fb_;
};

// Something like a screen: paper with rows of text-like noise.
std::vector<uint8_t> makeFrame() {
  std::vector<uint8_t> f(kFrameBytes);
  uint32_t s = 12345;
  for (size_t i = 0; i < f.size(); i += 4) {
    s = s * 1664525 + 1013904223;
    bool ink = ((i / (kW * 4)) % 48 < 30) && (s >> 28) == 0;
    uint8_t v = ink ? static_cast<uint8_t>(s >> 8) : 250;
    f[i] = v, f[i + 1] = v, f[i + 2] = static_cast<uint8_t>(v + 3), f[i + 3] = 255;
  }
  return f;
}

void BM_MemcmpFrames(benchmark::State& state) {
  auto a = makeFrame();
  auto b = a;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::memcmp(a.data(), b.data(), kFrameBytes));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrameBytes * 2));
}
BENCHMARK(BM_MemcmpFrames)->Unit(benchmark::kMicrosecond);

void BM_PresentUnchanged(benchmark::State& state) {
  auto frame = makeFrame();
  NullDisplay d;
  quorlin::main::Presenter p(d);
  p.present(frame, kW, kH, true);
  auto same = frame;  // a new frame with the same pixels, as Render makes one
  for (auto _ : state) {
    p.present(same, kW, kH, false);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrameBytes * 2));
}
BENCHMARK(BM_PresentUnchanged)->Unit(benchmark::kMicrosecond);

void BM_MemcpyFrame(benchmark::State& state) {
  auto a = makeFrame();
  std::vector<uint8_t> b(kFrameBytes);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), kFrameBytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrameBytes));
}
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMicrosecond);

void BM_ConvertFull(benchmark::State& state) {
  auto frame = makeFrame();
  NullDisplay d;
  for (auto _ : state) {
    quorlin::main::convert(frame, kW, 0, kH, d.Framebuffer());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrameBytes));
}
BENCHMARK(BM_ConvertFull)->Unit(benchmark::kMicrosecond);

// For scale: a tap that changes one 120-row band (a list row).
void BM_PresentOneBand(benchmark::State& state) {
  auto a = makeFrame();
  auto b = a;
  for (size_t i = size_t{900} * kW * 4; i < size_t{1020} * kW * 4; ++i) b[i] ^= 0x40;
  NullDisplay d;
  quorlin::main::Presenter p(d);
  p.present(a, kW, kH, true);
  bool flip = false;
  for (auto _ : state) {
    p.present(flip ? a : b, kW, kH, false);
    flip = !flip;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PresentOneBand)->Unit(benchmark::kMicrosecond);

}  // namespace
