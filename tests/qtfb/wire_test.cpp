// The byte layout of every message, and the framebuffer key from the
// environment.
#include "qtfb/wire.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include "qtfb/client.h"

namespace quorlin::qtfb {
namespace {

// Copies a view of message bytes into a vector, so whole messages compare with EXPECT_EQ and print
// when they differ.
std::vector<uint8_t> bytes(std::span<const uint8_t> s) { return {s.begin(), s.end()}; }

// Every byte of a 24-byte request, zero except where listed.
std::vector<uint8_t> request(std::initializer_list<std::pair<size_t, uint8_t>> set) {
  // Starts from kRequestSize zero bytes, so every byte not listed must be zero in the encoded
  // request.
  std::vector<uint8_t> b(kRequestSize, 0);
  for (auto [off, v] : set) b[off] = v;
  return b;
}

TEST(WireTest, RequestsHaveTheExactLayout) {
  struct Case {
    const char* name;
    Request got;
    std::vector<uint8_t> want;
  };
  // Fields are 32-bit little-endian: key 0x01020304 is stored as 04 03 02 01 at offsets 4 to 7,
  // width 954 = 0x03BA as BA 03 at offset 16, and -1 as FF FF FF FF.
  const Case cases[] = {
      {"init", InitRequest(0x01020304, 6), request({{0, 0}, {4, 4}, {5, 3}, {6, 2}, {7, 1}, {8, 6}})},
      {"full update", FullUpdateRequest(), request({{0, 1}})},
      // Rows 100 to 179 of a 954-pixel-wide screen.
      {"partial update", PartialUpdateRequest(0, 100, 954, 80),
       request({{0, 1}, {4, 1}, {12, 100}, {16, 0xBA}, {17, 0x03}, {20, 80}})},
      {"negative region", PartialUpdateRequest(-1, 0, 0, 0),
       request({{0, 1}, {4, 1}, {8, 0xFF}, {9, 0xFF}, {10, 0xFF}, {11, 0xFF}})},
      {"refresh mode", SetRefreshModeRequest(3), request({{0, 5}, {4, 3}})},
      {"full refresh", FullRefreshRequest(), request({{0, 6}})},
  };
  for (const Case& c : cases) EXPECT_EQ(bytes(c.got), c.want) << c.name;
}

TEST(WireTest, ServerMessagesHaveTheExactLayout) {
  // Shared-memory number 42, size 6998400 (0x6AC980).
  std::vector<uint8_t> reply(kServerMessageSize, 0);
  // The shared-memory number sits at offset 8 and the size at offset 16, low byte first.
  reply[8] = 42;
  reply[16] = 0x80, reply[17] = 0xC9, reply[18] = 0x6A;
  EXPECT_EQ(bytes(InitReply(42, 6998400)), reply);

  // After the type byte, the event's fields start at offset 8: four 4-byte values (1619 = 0x0653,
  // -1 as FF FF FF FF) and then an 8-byte field holding 7, 32 bytes in all.
  ServerMessage in = InputMessage({17, 2, 1619, -1, 7});
  EXPECT_EQ(in[0], kInput);
  EXPECT_EQ(std::vector<uint8_t>(in.begin() + 8, in.end()),
            (std::vector<uint8_t>{17, 0, 0, 0, 2, 0, 0, 0, 0x53, 0x06, 0, 0, 0xFF, 0xFF, 0xFF,
                                  0xFF, 7, 0, 0, 0, 0, 0, 0, 0}));

  EXPECT_EQ(TerminateMessage()[0], kTerminate);
}

TEST(WireTest, ParsingReadsBackWhatWasWritten) {
  ParsedRequest init = ParseRequest(InitRequest(4294967295u, 3));
  EXPECT_EQ(init.Type, kInit);
  EXPECT_EQ(init.Key, 4294967295u);
  EXPECT_EQ(init.FbType, 3);

  ParsedRequest part = ParseRequest(PartialUpdateRequest(5, 6, 7, 8));
  EXPECT_EQ(part.Type, kUpdate);
  EXPECT_EQ(part.Kind, kRegion);
  EXPECT_EQ(std::vector<int>({part.X, part.Y, part.W, part.H}), std::vector<int>({5, 6, 7, 8}));

  EXPECT_EQ(ParseRequest(SetRefreshModeRequest(-2)).Mode, -2);

  // A negative number and a size of 2^40 both survive the round trip, so the number is signed and
  // the size field holds more than 32 bits.
  ParsedInitReply r = ParseInitReply(InitReply(-7, int64_t{1} << 40));
  EXPECT_EQ(r.ShmNumber, -7);
  EXPECT_EQ(r.Size, int64_t{1} << 40);

  InputEvent e{33, -4, 954, 1696, 123456};
  EXPECT_EQ(ParseInput(InputMessage(e)), e);
}

TEST(WireTest, ShortDatagramsReadAsZeroPadded) {
  ServerMessage in = InputMessage({17, 1, 2, 3, 4});
  // Eighteen bytes cover offsets 8 to 17: the first two fields and the low two bytes of X. So X =
  // 2 survives, while Y and the last field read as 0.
  EXPECT_EQ(ParseInput(std::span(in.data(), 18)), (InputEvent{17, 1, 2, 0, 0}));
  EXPECT_EQ(ParseRequest({}).Type, 0);
  // Four bytes end well before the size at offset 16, so Size reads 0.
  EXPECT_EQ(ParseInitReply(std::span(in.data(), 4)).Size, 0);
}

class KeyFromEnvTest : public testing::Test {
 protected:
  // QTFB_KEY belongs to the whole process, so the fixture saves it and TearDown restores or unsets
  // it to keep it from reaching other tests.
  void SetUp() override {
    if (const char* v = getenv("QTFB_KEY")) saved_ = v;
  }
  void TearDown() override {
    if (saved_) {
      setenv("QTFB_KEY", saved_->c_str(), 1);
    } else {
      unsetenv("QTFB_KEY");
    }
  }
  std::optional<std::string> saved_;
};

TEST_F(KeyFromEnvTest, OnlyPlainDecimalsThatFitAreTaken) {
  unsetenv("QTFB_KEY");
  EXPECT_EQ(KeyFromEnv(), 245209899u) << "unset";

  struct Case {
    const char* value;
    uint32_t want;
  };
  // Only a plain string of decimal digits whose value fits in 32 bits is used, leading zeros
  // included. 4294967296 is 2^32 and overflows; like signs, spaces or letters, it falls back to
  // the same default as an unset or empty variable.
  const Case cases[] = {
      {"", 245209899u},
      {"4294967295", 4294967295u},
      {"0", 0u},
      {"0000000000000017", 17u},
      {"4294967296", 245209899u},
      {"99999999999999999999999", 245209899u},
      {"+5", 245209899u},
      {"-5", 245209899u},
      {"12a", 245209899u},
      {" 12", 245209899u},
      {"12 ", 245209899u},
      {"1 2", 245209899u},
  };
  for (const Case& c : cases) {
    setenv("QTFB_KEY", c.value, 1);
    EXPECT_EQ(KeyFromEnv(), c.want) << '"' << c.value << '"';
  }
}

}  // namespace
}  // namespace quorlin::qtfb
