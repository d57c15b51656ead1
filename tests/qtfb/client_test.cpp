// The client against a scripted server on a private path: the handshake,
// the requests on the wire, input, the end of the connection and every way
// Connect can fail.
#include "qtfb/client.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "qtfb/fake_server.h"

namespace quorlin::qtfb {
namespace {

using harness::FakeServer;

bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

std::vector<uint8_t> bytes(std::span<const uint8_t> s) { return {s.begin(), s.end()}; }

// A client connected to `server`, which answered with a framebuffer of
// `size` bytes; the server's view of the init request lands in *init.
std::unique_ptr<Client> connectTo(FakeServer& server, uint32_t key, int type, size_t size,
                                  std::vector<uint8_t>* init = nullptr) {
  int shm = server.MakeShm(size);
  std::thread t([&] {
    server.Accept();
    auto got = server.Recv();
    if (init) *init = got;
    server.Send(InitReply(shm, static_cast<int64_t>(size)));
  });
  auto c = Connect(key, type, server.Path());
  t.join();
  if (!c) ADD_FAILURE() << c.error().Text();
  return c ? std::move(*c) : nullptr;
}

TEST(ClientTest, ConnectAnnouncesItselfAndMapsTheFramebuffer) {
  FakeServer server;
  std::vector<uint8_t> init;
  auto c = connectTo(server, 0xA1B2C3D4, 6, 954 * 1696 * 2, &init);
  ASSERT_TRUE(c);
  EXPECT_EQ(init, bytes(InitRequest(0xA1B2C3D4, 6)));
  EXPECT_EQ(init.size(), 24u);
  ASSERT_EQ(c->Shm.size(), 954u * 1696 * 2);
  EXPECT_EQ(c->Framebuffer().data(), c->Shm.data());
  // The mapping is the server's file: its white fill shows at both ends.
  EXPECT_EQ(c->Shm[0], 0xFF);
  EXPECT_EQ(c->Shm.back(), 0xFF);
  EXPECT_EQ(c->Width, 1620);
  EXPECT_EQ(c->Height, 2160);
  EXPECT_FALSE(c->Terminated.Closed());
  EXPECT_FALSE(readable(c->Input.Fd()));
}

TEST(ClientTest, AFramebufferCutShortUnderTheProgramIsLostNotACrash) {
  FakeServer server;
  constexpr size_t kSize = 954 * 1696 * 2;
  auto c = connectTo(server, 1, 6, kSize);
  ASSERT_TRUE(c);
  EXPECT_FALSE(c->FramebufferLost());
  std::memset(c->Shm.data(), 0x00, c->Shm.size());
  EXPECT_FALSE(c->FramebufferLost());
  // The server shrinks its file: the pages past the new end are gone, and
  // touching them would end the process with SIGBUS.
  const std::string path = server.ShmFiles().back();
  ASSERT_EQ(truncate(path.c_str(), 4096), 0);
  std::memset(c->Shm.data(), 0x11, c->Shm.size());
  EXPECT_TRUE(c->FramebufferLost());
  EXPECT_EQ(c->Shm.back(), 0x11);
  c->Close();
  // A later connection starts unharmed.
  auto again = connectTo(server, 1, 6, kSize);
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->FramebufferLost());
}

TEST(ClientTest, EachRequestIsOne24ByteDatagram) {
  FakeServer server;
  auto c = connectTo(server, 1, 3, 4096);
  ASSERT_TRUE(c);
  struct Case {
    const char* name;
    std::function<Status()> call;
    Request want;
  };
  const Case cases[] = {
      {"FullUpdate", [&] { return c->FullUpdate(); }, FullUpdateRequest()},
      {"PartialUpdate", [&] { return c->PartialUpdate(0, 100, 954, 80); },
       PartialUpdateRequest(0, 100, 954, 80)},
      {"SetRefreshMode", [&] { return c->SetRefreshMode(3); }, SetRefreshModeRequest(3)},
      {"RequestFullRefresh", [&] { return c->RequestFullRefresh(); }, FullRefreshRequest()},
  };
  for (const Case& k : cases) {
    ASSERT_TRUE(k.call()) << k.name;
    EXPECT_EQ(server.Recv(), bytes(k.want)) << k.name;
  }
}

TEST(ClientTest, InputEventsArriveInOrderAndOtherMessagesAreIgnored) {
  FakeServer server;
  auto c = connectTo(server, 1, 3, 4096);
  ASSERT_TRUE(c);
  ServerMessage junk = InputMessage({1, 1, 1, 1, 1});
  junk[0] = 9;
  server.Send(InputMessage({16, 1, 100, 200, 0}));
  server.Send(junk);
  server.Send(InitReply(1, 2));  // type 0: not an event either
  server.Send(InputMessage({17, 1, 100, 200, 5}));

  InputEvent e;
  ASSERT_TRUE(c->Input.Take(&e, 10000));
  EXPECT_EQ(e, (InputEvent{16, 1, 100, 200, 0}));
  ASSERT_TRUE(c->Input.Take(&e, 10000));
  EXPECT_EQ(e, (InputEvent{17, 1, 100, 200, 5}));
  // The terminate message comes after everything above, so once it is seen
  // nothing else can still be on its way into the queue.
  server.Send(TerminateMessage());
  ASSERT_TRUE(c->Terminated.Wait(10000));
  EXPECT_FALSE(c->Input.TryTake(&e));
}

TEST(ClientTest, ABurstBeyondTheQueueKeepsTheFirst64) {
  FakeServer server;
  auto c = connectTo(server, 1, 3, 4096);
  ASSERT_TRUE(c);
  for (int i = 0; i < 65; ++i) server.Send(InputMessage({17, 0, i, i, 0}));
  server.Send(TerminateMessage());
  ASSERT_TRUE(c->Terminated.Wait(10000));
  ASSERT_EQ(c->Input.Size(), 64u);
  for (int i = 0; i < 64; ++i) {
    InputEvent e;
    ASSERT_TRUE(c->Input.TryTake(&e));
    EXPECT_EQ(e.X, i);
  }
  EXPECT_FALSE(readable(c->Input.Fd()));
}

TEST(ClientTest, TheEndOfTheConnectionClosesTerminated) {
  struct Case {
    const char* name;
    std::function<void(FakeServer&)> end;
  };
  const Case cases[] = {
      {"terminate message", [](FakeServer& s) { s.Send(TerminateMessage()); }},
      {"server closes the socket", [](FakeServer& s) { s.ClosePeer(); }},
      {"empty datagram", [](FakeServer& s) { s.Send({}); }},
  };
  for (const Case& k : cases) {
    FakeServer server;
    auto c = connectTo(server, 1, 3, 4096);
    ASSERT_TRUE(c) << k.name;
    k.end(server);
    ASSERT_TRUE(c->Terminated.Wait(10000)) << k.name;
    EXPECT_TRUE(readable(c->Terminated.Fd())) << k.name;
    // Events after the end are never read.
    server.Send(InputMessage({17, 0, 1, 1, 0}));
    c->Close();
    EXPECT_EQ(c->Input.Size(), 0u) << k.name;
    EXPECT_FALSE(c->Terminated.Close()) << k.name << ": closed only once";
  }
}

TEST(ClientTest, CloseReleasesEverything) {
  FakeServer server;
  int before = harness::OpenFds();
  auto c = connectTo(server, 1, 3, 4096);
  ASSERT_TRUE(c);
  uint8_t* mapped = c->Shm.data();
  c->Close();
  EXPECT_TRUE(c->Shm.empty());
  EXPECT_TRUE(c->Framebuffer().empty());
  // The mapping is gone: the page can be mapped afresh only if it was released.
  unsigned char vec;
  EXPECT_NE(mincore(mapped, 4096, &vec), 0);
  EXPECT_TRUE(c->Terminated.Closed()) << "the reader ended with the connection";
  Status s = c->FullUpdate();
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Text(), "send: Bad file descriptor");
  c->Close();  // again: harmless
  c.reset();
  server.ClosePeer();
  EXPECT_EQ(harness::OpenFds(), before);
}

TEST(ClientTest, SendAfterTheServerLeftIsAnErrorNotASignal) {
  FakeServer server;
  auto c = connectTo(server, 1, 3, 4096);
  ASSERT_TRUE(c);
  server.ClosePeer();
  ASSERT_TRUE(c->Terminated.Wait(10000));
  Status s = c->FullUpdate();
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Text().rfind("send: ", 0), 0u) << s.error().Text();
}

TEST(ClientTest, AServerThatStopsReadingNeverHoldsUpTheSender) {
  FakeServer server;
  auto c = connectTo(server, 1, 3, 4096);
  ASSERT_TRUE(c);
  // Far more requests than the socket holds, and the server reads none.
  constexpr int kSends = 20000;
  std::atomic<int> failed = 0;
  std::atomic<bool> done = false;
  std::thread sender([&] {
    for (int i = 0; i < kSends; i++) {
      Status s = c->PartialUpdate(0, i % 2000, 100, 1);
      if (!s) {
        EXPECT_EQ(s.error().Text(), "send: Resource temporarily unavailable");
        failed++;
      }
    }
    done = true;
  });
  // Only a deadline for a broken client, not a measure: without bounded
  // sends the sender stays blocked until the connection goes.
  for (int i = 0; i < 1000 && !done; i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(done) << "a send blocked";
  if (!done) server.ClosePeer();
  sender.join();
  if (!done) return;
  EXPECT_GT(failed, 0);

  // The server reads again: first a full update for what was dropped, then
  // the request itself.
  int queued = 0;
  while (!server.Recv(MSG_DONTWAIT).empty()) queued++;
  EXPECT_EQ(queued, kSends - failed);
  ASSERT_TRUE(c->PartialUpdate(0, 7, 100, 1));
  EXPECT_EQ(server.Recv(), bytes(FullUpdateRequest()));
  EXPECT_EQ(server.Recv(), bytes(PartialUpdateRequest(0, 7, 100, 1)));
  // Nothing dropped since: no full update ahead of the next one.
  ASSERT_TRUE(c->PartialUpdate(0, 8, 100, 1));
  EXPECT_EQ(server.Recv(), bytes(PartialUpdateRequest(0, 8, 100, 1)));
}

TEST(ClientTest, FailedConnectsNameTheStepAndLeaveNothingOpen) {
  struct Case {
    const char* name;
    // Answers the init request (after Accept and Recv); returns the error
    // text expected, given the server's socket path.
    std::function<std::string(FakeServer&)> answer;
  };
  const Case cases[] = {
      {"31-byte reply",
       [](FakeServer& s) {
         ServerMessage m = InitReply(s.MakeShm(4096), 4096);
         s.Send(std::span(m.data(), 31));
         return std::string("recv init response (n=31): reply shorter than 32 bytes");
       }},
      {"no reply",
       [](FakeServer& s) {
         s.ClosePeer();
         return std::string("recv init response (n=0): connection closed");
       }},
      {"missing shared memory",
       [](FakeServer& s) {
         int n = FakeServer::MissingShm();
         s.Send(InitReply(n, 4096));
         return fmt::format("open /dev/shm/qtfb_{}: No such file or directory", n);
       }},
      {"file shorter than announced",
       [](FakeServer& s) {
         s.Send(InitReply(s.MakeShm(4096), 8192));
         return std::string("mmap: framebuffer file is 4096 bytes, server announced 8192");
       }},
      {"size zero",
       [](FakeServer& s) {
         s.Send(InitReply(s.MakeShm(4096), 0));
         return std::string("mmap: invalid framebuffer size 0");
       }},
      {"negative size",
       [](FakeServer& s) {
         s.Send(InitReply(s.MakeShm(4096), -1));
         return std::string("mmap: invalid framebuffer size -1");
       }},
  };
  for (const Case& k : cases) {
    FakeServer server;
    int before = harness::OpenFds();
    std::string want;
    bool clientClosed = false;
    std::thread t([&] {
      server.Accept();
      server.Recv();
      want = k.answer(server);
      // The client must have closed its end: the stream ends.
      clientClosed = server.Recv().empty();
      server.ClosePeer();
    });
    auto c = Connect(1, 3, server.Path());
    t.join();
    ASSERT_FALSE(c) << k.name;
    EXPECT_EQ(c.error().Text(), want) << k.name;
    EXPECT_TRUE(clientClosed) << k.name;
    EXPECT_EQ(harness::OpenFds(), before) << k.name;
  }
}

TEST(ClientTest, NoServerAtThePath) {
  std::string path = "/tmp/qtfb-no-such-dir/qtfb.sock";
  int before = harness::OpenFds();
  auto c = Connect(1, 3, path);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().Text(), "connect " + path + ": No such file or directory");
  EXPECT_EQ(c.error().Code(), ENOENT);
  EXPECT_EQ(harness::OpenFds(), before);

  std::string tooLong(200, 'x');
  c = Connect(1, 3, tooLong);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().Text().rfind("connect " + tooLong + ": ", 0), 0u);
}

}  // namespace
}  // namespace quorlin::qtfb
