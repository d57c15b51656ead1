/*
 * Encodes and decodes the qtfb protocol's fixed-size datagrams. Each builder starts from an
 * all-zero array, sets the type byte and writes little-endian integers at fixed offsets. Each
 * parser first copies the received bytes into a zero-padded array of full size, then reads fields
 * by position. Builders and parsers cover both directions, so the client and a simulated server
 * share one layout.
 */
#include "qtfb/wire.h"

#include <algorithm>

namespace quorlin::qtfb {
namespace {

// Writes the low byte first: 0x01020304 at offset 8 fills bytes 8..11 with 04 03 02 01. The caller
// keeps off + 4 within N.
template <size_t N>
void put32(std::array<uint8_t, N>& b, size_t off, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) b[off + i] = static_cast<uint8_t>(v >> (8 * i));
}

template <size_t N>
void put64(std::array<uint8_t, N>& b, size_t off, uint64_t v) {
  for (size_t i = 0; i < 8; ++i) b[off + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A zero-padded copy, so short datagrams never read past their end.
template <size_t N>
std::array<uint8_t, N> padded(std::span<const uint8_t> bytes) {
  std::array<uint8_t, N> b{};
  // Longer input is cut to N bytes; shorter input leaves the trailing zeros from the
  // value-initialised array.
  std::copy_n(bytes.begin(), std::min(bytes.size(), N), b.begin());
  return b;
}

template <size_t N>
uint32_t get32(const std::array<uint8_t, N>& b, size_t off) {
  uint32_t v = 0;
  // Widening to uint32_t before the shift keeps byte 3 from being shifted as a signed int.
  for (size_t i = 0; i < 4; ++i) v |= uint32_t{b[off + i]} << (8 * i);
  return v;
}

template <size_t N>
uint64_t get64(const std::array<uint8_t, N>& b, size_t off) {
  uint64_t v = 0;
  for (size_t i = 0; i < 8; ++i) v |= uint64_t{b[off + i]} << (8 * i);
  return v;
}

Request update(uint8_t kind, int32_t x, int32_t y, int32_t w, int32_t h) {
  Request r{};
  r[0] = kUpdate;
  r[4] = kind;
  // Negative values travel as their two's-complement bits; ParseRequest casts them back unchanged.
  put32(r, 8, static_cast<uint32_t>(x));
  put32(r, 12, static_cast<uint32_t>(y));
  put32(r, 16, static_cast<uint32_t>(w));
  put32(r, 20, static_cast<uint32_t>(h));
  return r;
}

}  // namespace

Request InitRequest(uint32_t key, uint8_t fbType) {
  Request r{};
  r[0] = kInit;
  put32(r, 4, key);
  r[8] = fbType;
  return r;
}

Request FullUpdateRequest() { return update(kWholeScreen, 0, 0, 0, 0); }

Request PartialUpdateRequest(int32_t x, int32_t y, int32_t w, int32_t h) {
  return update(kRegion, x, y, w, h);
}

Request SetRefreshModeRequest(int32_t mode) {
  Request r{};
  r[0] = kSetRefreshMode;
  put32(r, 4, static_cast<uint32_t>(mode));
  return r;
}

Request FullRefreshRequest() {
  Request r{};
  r[0] = kFullRefresh;
  return r;
}

ServerMessage InitReply(int32_t shmNumber, int64_t size) {
  ServerMessage m{};
  // Byte 0 stays zero, because the client reads this reply by position and does not check its
  // type.
  put32(m, 8, static_cast<uint32_t>(shmNumber));
  put64(m, 16, static_cast<uint64_t>(size));
  return m;
}

ServerMessage InputMessage(const InputEvent& e) {
  ServerMessage m{};
  m[0] = kInput;
  put32(m, 8, static_cast<uint32_t>(e.Type));
  put32(m, 12, static_cast<uint32_t>(e.DevID));
  put32(m, 16, static_cast<uint32_t>(e.X));
  put32(m, 20, static_cast<uint32_t>(e.Y));
  put32(m, 24, static_cast<uint32_t>(e.D));
  return m;
}

ServerMessage TerminateMessage() {
  ServerMessage m{};
  m[0] = kTerminate;
  return m;
}

ParsedRequest ParseRequest(std::span<const uint8_t> bytes) {
  // Every field is read whatever the type, so Key and Mode share offset 4 and FbType overlaps X at
  // byte 8. Only Type tells which fields mean anything.
  auto b = padded<kRequestSize>(bytes);
  ParsedRequest r;
  r.Type = b[0];
  r.Key = get32(b, 4);
  r.FbType = b[8];
  r.Kind = b[4];
  r.X = static_cast<int32_t>(get32(b, 8));
  r.Y = static_cast<int32_t>(get32(b, 12));
  r.W = static_cast<int32_t>(get32(b, 16));
  r.H = static_cast<int32_t>(get32(b, 20));
  r.Mode = static_cast<int32_t>(get32(b, 4));
  return r;
}

ParsedInitReply ParseInitReply(std::span<const uint8_t> bytes) {
  auto b = padded<kServerMessageSize>(bytes);
  // Size is read as a signed 64-bit value, so a top bit set makes it negative, and Connect refuses
  // sizes at or below zero.
  return {static_cast<int32_t>(get32(b, 8)), static_cast<int64_t>(get64(b, 16))};
}

InputEvent ParseInput(std::span<const uint8_t> bytes) {
  auto b = padded<kServerMessageSize>(bytes);
  return {static_cast<int32_t>(get32(b, 8)), static_cast<int32_t>(get32(b, 12)),
          static_cast<int32_t>(get32(b, 16)), static_cast<int32_t>(get32(b, 20)),
          static_cast<int32_t>(get32(b, 24))};
}

}  // namespace quorlin::qtfb
