// The byte layout of the qtfb display-server protocol, shared by the client
// and by qtfb-sim. Every message is one datagram on a local sequenced-packet
// socket, integers little-endian. The program sends 24-byte requests; the
// server sends 32-byte messages (its reply to the initialise request, input
// events and the end of the connection). Bytes not named below are zero in
// what we send and ignored in what we read.
//
//   request  0:type  4:key u32 | update kind u8 | refresh mode i32
//            8:fb type u8 | region x i32   12:y i32   16:w i32   20:h i32
//   server   0:type  8:shm number i32 | event type i32   12:device i32
//            16:size i64 | event x i32   20:event y i32   24:extra i32
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "qtfb/input.h"

namespace quorlin::qtfb {

inline constexpr size_t kRequestSize = 24;
inline constexpr size_t kServerMessageSize = 32;

using Request = std::array<uint8_t, kRequestSize>;
using ServerMessage = std::array<uint8_t, kServerMessageSize>;

// Request types (byte 0 of what the program sends).
inline constexpr uint8_t kInit = 0;
inline constexpr uint8_t kUpdate = 1;
inline constexpr uint8_t kSetRefreshMode = 5;
inline constexpr uint8_t kFullRefresh = 6;
// Server message types (byte 0 of what the server sends after its reply).
inline constexpr uint8_t kTerminate = 3;
inline constexpr uint8_t kInput = 4;

// Update kinds.
inline constexpr uint8_t kWholeScreen = 0;
inline constexpr uint8_t kRegion = 1;

Request InitRequest(uint32_t key, uint8_t fbType);
Request FullUpdateRequest();
Request PartialUpdateRequest(int32_t x, int32_t y, int32_t w, int32_t h);
Request SetRefreshModeRequest(int32_t mode);
Request FullRefreshRequest();

ServerMessage InitReply(int32_t shmNumber, int64_t size);
ServerMessage InputMessage(const InputEvent& e);
ServerMessage TerminateMessage();

// A request as the server reads it. Only the fields of its type mean
// anything; a datagram shorter than 24 bytes reads as if zero-padded.
struct ParsedRequest {
  uint8_t Type = 0;
  uint32_t Key = 0;       // initialise
  uint8_t FbType = 0;     // initialise
  uint8_t Kind = 0;       // update
  int32_t X = 0, Y = 0, W = 0, H = 0;  // region update
  int32_t Mode = 0;       // set refresh mode
};
ParsedRequest ParseRequest(std::span<const uint8_t> bytes);

// The initialise reply's fields; shorter input reads as zero-padded.
struct ParsedInitReply {
  int32_t ShmNumber = 0;
  int64_t Size = 0;
};
ParsedInitReply ParseInitReply(std::span<const uint8_t> bytes);

// The event carried by an input message; shorter input reads as zero-padded.
InputEvent ParseInput(std::span<const uint8_t> bytes);

}  // namespace quorlin::qtfb
