// The client against the real qtfb-sim on the fixed socket path: the
// handshake, updates and what the simulator makes of them, input, the end
// of the connection, reconnecting, and the simulator's own clean-up.
#include <gtest/gtest.h>
#include <httplib.h>
#include <png.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "base/json.h"
#include "qtfb/client.h"
#include "qtfb/sim_process.h"

namespace quorlin::qtfb {
namespace {

using harness::Exists;
using harness::SimProcess;

// The stats object of the simulator.
class Stats {
 public:
  // Runs `ctl stats` and parses its output. The checks are EXPECTs because a constructor cannot
  // return early; when parsing fails, value_ keeps its default.
  explicit Stats(const SimProcess& sim) {
    auto r = sim.Ctl({"stats"});
    EXPECT_EQ(r.status, 0);
    text_ = r.out;
    auto v = parser_.Parse(text_);
    EXPECT_TRUE(v) << text_;
    if (v) value_ = *v;
  }
  // Each accessor looks the key up in the parsed object and unwraps it with value_unsafe, without
  // checking for itself that the key exists or has that type.
  int64_t Int(const char* key) const { return value_[key].get_int64().value_unsafe(); }
  bool Bool(const char* key) const { return value_[key].get_bool().value_unsafe(); }
  std::string Text(const char* key) const {
    return std::string(value_[key].get_string().value_unsafe());
  }
  bool Null(const char* key) const { return value_[key].is_null(); }
  json::Value Get(const char* key) const { return value_[key]; }
  const std::string& Raw() const { return text_; }

 private:
  std::string text_;
  json::Parser parser_;
  json::Value value_;
};

// RGB of one pixel of a PNG file.
struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
  friend void PrintTo(const Rgb& c, std::ostream* os) {
    *os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
  }
};

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  Rgb At(int x, int y) const {
    // Pixels are three bytes each, row-major: pixel (5, 12) of a 1620-wide picture starts at (12 *
    // 1620 + 5) * 3 = 58335.
    size_t o = (static_cast<size_t>(y) * width + x) * 3;
    return {rgb[o], rgb[o + 1], rgb[o + 2]};
  }
};

// Any read failure returns the picture with width and height still 0, so a caller's size assertion
// fails before At is used.
Picture readPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Picture p;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
  // Asking for PNG_FORMAT_RGB makes libpng convert whatever the file holds to the 3 bytes per
  // pixel that At expects.
  image.format = PNG_FORMAT_RGB;
  p.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr)) return p;
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  return p;
}

// Writes one 2-byte pixel, low byte first, straight into the client's shared memory. As the shots
// show, 0xF800 reads back as pure red and 0x001F as pure blue.
void setPixel(Client& c, int width, int x, int y, uint16_t v) {
  size_t o = (static_cast<size_t>(y) * width + x) * 2;
  c.Shm[o] = static_cast<uint8_t>(v);
  c.Shm[o + 1] = static_cast<uint8_t>(v >> 8);
}

// The key 0xC0FFEE is checked back in the simulator's stats, and type 3 is the 1620 x 2160
// framebuffer most tests assume. A failed connection is recorded as a failure with its error text
// and yields nullptr.
std::unique_ptr<Client> connect(int type = 3) {
  auto c = Connect(0xC0FFEE, type);
  if (!c) ADD_FAILURE() << c.error().Text();
  return c ? std::move(*c) : nullptr;
}

TEST(SimTest, AnswersWithAWhiteFramebufferOfTheTypesSize) {
  struct Case {
    int type;
    size_t bytes;
    int width, height;
  };
  // Each size is width x height x 2 bytes, e.g. 1620 * 2160 * 2 = 6998400. Each case starts a
  // fresh simulator, so every client is its first.
  for (const Case& k : {Case{3, 6998400, 1620, 2160}, Case{6, 3235968, 954, 1696}, Case{0, 5256576, 1404, 1872}}) {
    SimProcess sim;
    ASSERT_TRUE(sim.Ready());
    auto c = connect(k.type);
    ASSERT_TRUE(c);
    ASSERT_EQ(c->Shm.size(), k.bytes) << k.type;
    // Every byte being 0xFF means every pixel reads back as white.
    EXPECT_TRUE(std::all_of(c->Shm.begin(), c->Shm.end(), [](uint8_t b) { return b == 0xFF; }));
    Stats s(sim);
    EXPECT_TRUE(s.Bool("connected")) << s.Raw();
    EXPECT_EQ(s.Int("clients"), 1);
    EXPECT_EQ(s.Int("key"), 0xC0FFEE);
    EXPECT_EQ(s.Int("fb_type"), k.type);
    EXPECT_EQ(s.Int("fb_bytes"), static_cast<int64_t>(k.bytes));
    EXPECT_EQ(s.Int("width"), k.width);
    EXPECT_EQ(s.Int("height"), k.height);
    EXPECT_EQ(s.Int("updates"), 0);
    EXPECT_TRUE(s.Null("last_partial"));
    EXPECT_TRUE(s.Null("refresh_mode"));
    EXPECT_TRUE(Exists(s.Text("shm")));
  }
}

TEST(SimTest, CountsUpdatesAndShotsShowTheFramebufferAsOfTheLastUpdate) {
  SimProcess sim;
  ASSERT_TRUE(sim.Ready());
  auto c = connect();
  ASSERT_TRUE(c);
  const std::string shot = sim.Dir() + "/shot.png";

  ASSERT_TRUE(c->SetRefreshMode(3));
  setPixel(*c, 1620, 5, 12, 0xF800);    // red, inside the region sent
  setPixel(*c, 1620, 7, 500, 0x001F);   // blue, not announced yet
  // The region x 0, y 10, width 1620, height 17 covers rows 10 to 26, so (5, 12) lies inside it
  // and (7, 500) outside.
  ASSERT_TRUE(c->PartialUpdate(0, 10, 1620, 17));
  // wait-update takes a timeout in milliseconds, waits until the update count passes --after and
  // prints the count. It makes sure the update is processed before the shot is taken.
  ASSERT_EQ(sim.Ctl({"wait-update", "10000", "--after", "0"}).out, "1\n");
  ASSERT_EQ(sim.Ctl({"shot", shot}).status, 0);
  Picture p = readPng(shot);
  ASSERT_EQ(p.width, 1620);
  ASSERT_EQ(p.height, 2160);
  EXPECT_EQ(p.At(5, 12), (Rgb{255, 0, 0}));
  EXPECT_EQ(p.At(6, 12), (Rgb{255, 255, 255}));
  EXPECT_EQ(p.At(7, 500), (Rgb{255, 255, 255})) << "written but not yet updated";

  ASSERT_TRUE(c->RequestFullRefresh());
  ASSERT_TRUE(c->FullUpdate());
  // --after 1 waits for the second update, the full one, which finally carries the blue pixel at
  // (7, 500).
  ASSERT_EQ(sim.Ctl({"wait-update", "10000", "--after", "1"}).out, "2\n");
  ASSERT_EQ(sim.Ctl({"shot", shot}).status, 0);
  EXPECT_EQ(readPng(shot).At(7, 500), (Rgb{0, 0, 255}));

  Stats s(sim);
  EXPECT_EQ(s.Int("updates"), 2);
  EXPECT_EQ(s.Int("full_updates"), 1);
  EXPECT_EQ(s.Int("partial_updates"), 1);
  EXPECT_EQ(s.Int("full_refreshes"), 1);
  EXPECT_EQ(s.Int("refresh_mode"), 3);
  // last_partial is an object with x, y, w and h for the most recent partial update.
  json::Value r = s.Get("last_partial");
  EXPECT_EQ(std::vector<int64_t>({r["x"].get_int64().value_unsafe(), r["y"].get_int64().value_unsafe(),
                                  r["w"].get_int64().value_unsafe(), r["h"].get_int64().value_unsafe()}),
            std::vector<int64_t>({0, 10, 1620, 17}));
}

TEST(SimTest, AWaitStartedBeforeTheUpdateSeesIt) {
  SimProcess sim;
  ASSERT_TRUE(sim.Ready());
  auto c = connect();
  ASSERT_TRUE(c);
  harness::RunResult waited;
  // The waiter thread is started before the update is sent, so its wait can already be running
  // when the count changes.
  std::thread waiter([&] { waited = sim.Ctl({"wait-update", "20000", "--after", "0"}); });
  ASSERT_TRUE(c->FullUpdate());
  waiter.join();
  EXPECT_EQ(waited.status, 0);
  EXPECT_EQ(waited.out, "1\n");

  // With no update coming the wait ends in failure, after the time given.
  EXPECT_EQ(sim.Ctl({"wait-update", "30"}).status, 1);
  // A count already passed answers at once.
  EXPECT_EQ(sim.Ctl({"wait-update", "0", "--after", "0"}).out, "1\n");
}

TEST(SimTest, TapsPensAndEventsReachTheClient) {
  SimProcess sim;
  ASSERT_TRUE(sim.Ready());
  auto c = connect();
  ASSERT_TRUE(c);
  // One update is sent first, so every command in the table prints "1\n", the update count it saw.
  ASSERT_TRUE(c->FullUpdate());
  ASSERT_EQ(sim.Ctl({"wait-update", "10000", "--after", "0"}).status, 0);

  struct Case {
    std::vector<std::string> command;
    std::vector<InputEvent> want;
  };
  // In the "event" rows, an optional fourth argument lands in the event's second field and omitted
  // values are 0: "17 5 6 3" gives {17, 3, 5, 6, 0}. touch2 presses slots 0 and 1 before releasing
  // both.
  const Case cases[] = {
      {{"tap", "100", "200"}, {{16, 0, 100, 200, 0}, {17, 0, 100, 200, 0}}},
      {{"pen", "1619", "2159"}, {{32, 0, 1619, 2159, 0}, {33, 0, 1619, 2159, 0}}},
      {{"event", "99", "-1", "7"}, {{99, 0, -1, 7, 0}}},
      {{"event", "17", "5", "6", "3"}, {{17, 3, 5, 6, 0}}},
      {{"drag", "10", "500", "30", "900", "1"}, {{16, 0, 10, 500, 0}, {18, 0, 30, 900, 0}, {17, 0, 30, 900, 0}}},
      {{"pen-drag", "10", "500", "300", "500", "1"},
       {{32, 0, 10, 500, 0}, {34, 0, 300, 500, 0}, {33, 0, 300, 500, 0}}},
      {{"touch2", "1", "2", "3", "4"}, {{16, 0, 1, 2, 0}, {16, 1, 3, 4, 0}, {17, 0, 1, 2, 0}, {17, 1, 3, 4, 0}}},
  };
  for (const Case& k : cases) {
    auto r = sim.Ctl(k.command);
    EXPECT_EQ(r.status, 0) << k.command[0];
    EXPECT_EQ(r.out, "1\n") << k.command[0] << ": the updates seen before the events";
    for (const InputEvent& want : k.want) {
      InputEvent got;
      ASSERT_TRUE(c->Input.Take(&got, 10000)) << k.command[0];
      EXPECT_EQ(got, want) << k.command[0];
    }
  }
  // The launcher's close gesture: a press in the top band, moves down and
  // the release far below (the client keeps only the latest of a run of moves).
  ASSERT_EQ(sim.Ctl({"close-gesture", "800"}).status, 0);
  InputEvent e;
  ASSERT_TRUE(c->Input.Take(&e, 10000));
  EXPECT_EQ(e, (InputEvent{16, 0, 800, 20, 0}));
  // How many type-18 moves are left after the client merges runs varies, so all of them are
  // skipped until the release arrives.
  do {
    ASSERT_TRUE(c->Input.Take(&e, 10000));
  } while (e.Type == 18);
  EXPECT_EQ(e, (InputEvent{17, 0, 800, 1000, 0}));
  // The table's commands send 2 + 2 + 1 + 1 + 3 + 3 + 4 = 16 events, so the close gesture accounts
  // for the other 10 the simulator counts.
  EXPECT_EQ(Stats(sim).Int("inputs"), 26);
}

TEST(SimTest, ReadsNothingForAWhileAfterRefreshMessagesAsTheTabletDoes) {
  for (const char* message : {"mode", "refresh"}) {
    // A 60 s pause, far longer than the 300 ms wait below, so an update seen in that wait would
    // mean no pause took place.
    SimProcess sim({"--pause-ms", "60000"});
    ASSERT_TRUE(sim.Ready());
    auto c = connect();
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->FullUpdate());
    ASSERT_EQ(sim.Ctl({"wait-update", "10000", "--after", "0"}).status, 0);
    ASSERT_TRUE(std::string_view(message) == "mode" ? c->SetRefreshMode(3) : c->RequestFullRefresh());
    ASSERT_TRUE(c->FullUpdate());
    // Status 1 means the 300 ms wait ran out: the update sent after the refresh message was not
    // read in time.
    EXPECT_EQ(sim.Ctl({"wait-update", "300", "--after", "1"}).status, 1) << message << ": held";
    // Input still reaches the client meanwhile.
    ASSERT_EQ(sim.Ctl({"tap", "5", "5"}).status, 0);
    InputEvent e;
    EXPECT_TRUE(c->Input.Take(&e, 10000)) << message;
  }
  // With a zero pause the same sequence is counted promptly, which ties the hold above to
  // --pause-ms.
  SimProcess sim({"--pause-ms", "0"});
  ASSERT_TRUE(sim.Ready());
  auto c = connect();
  ASSERT_TRUE(c);
  ASSERT_TRUE(c->SetRefreshMode(3));
  ASSERT_TRUE(c->FullUpdate());
  EXPECT_EQ(sim.Ctl({"wait-update", "10000", "--after", "0"}).status, 0) << "no pause";
}

TEST(SimTest, BadCommandsFailWithoutHarm) {
  SimProcess sim;
  ASSERT_TRUE(sim.Ready());
  struct Case {
    std::vector<std::string> command;
    int status;
  };
  const Case cases[] = {
      {{"tap", "1", "2"}, 1},  // no client yet
      {{"terminate"}, 1},
      {{"shot", sim.Dir() + "/shot.png"}, 1},
      {{"tap", "1"}, 1},
      {{"tap", "1", "x"}, 1},
      {{"event", "17", "1"}, 1},
      {{"drag", "1", "2", "3"}, 1},
      {{"drag", "1", "2", "3", "4", "-1"}, 1},
      {{"touch2", "1", "2", "3"}, 1},
      {{"close-gesture"}, 1},
      {{"wait-update", "soon"}, 1},
      {{"wait-update", "5", "--after"}, 1},
      {{"fly"}, 1},
      {{"shot"}, 2},
  };
  // None of these commands may disturb serving; the connect at the end checks that.
  for (const Case& k : cases) EXPECT_EQ(sim.Ctl(k.command).status, k.status) << k.command[0];
  // A control path with no simulator behind it fails with status 1, while a missing control path
  // or an unknown serve option is a usage error with status 2.
  EXPECT_EQ(harness::Run({harness::SimBinary(), "ctl", sim.Dir() + "/nothing", "stats"}).status, 1);
  EXPECT_EQ(harness::Run({harness::SimBinary(), "ctl"}).status, 2);
  EXPECT_EQ(harness::Run({harness::SimBinary(), "serve", "--bogus"}).status, 2);
  EXPECT_EQ(harness::Run({harness::SimBinary(), "serve", "--pause-ms", "soon"}).status, 2);
  auto help = harness::Run({harness::SimBinary(), "--help"});
  EXPECT_EQ(help.status, 0);
  // Every option and command spelling must appear in the --help output, so renaming one without
  // updating the help fails here.
  for (const char* word : {"serve", "--control", "--http", "--fb-bytes", "tap X Y", "pen X Y",
                           "event TYPE X Y", "shot FILE.png", "stats", "wait-update", "terminate",
                           "quit", "--pause-ms", "drag X1 Y1 X2 Y2", "touch2", "close-gesture"}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  }
  // Still serving.
  EXPECT_TRUE(connect());
}

TEST(SimTest, TerminateEndsTheConnectionAndANewClientMayFollow) {
  SimProcess sim;
  ASSERT_TRUE(sim.Ready());
  auto c = connect();
  ASSERT_TRUE(c);
  // Kept so that, once this client leaves, the test can check that its framebuffer file was
  // removed.
  std::string firstShm = Stats(sim).Text("shm");

  // One client at a time: a second one is turned away during the handshake.
  auto second = Connect(1, 3);
  ASSERT_FALSE(second);
  // The simulator closes the second connection without replying, and the client reports that as a
  // zero-length receive.
  EXPECT_EQ(second.error().Text(), "recv init response (n=0): connection closed");

  ASSERT_EQ(sim.Ctl({"terminate"}).status, 0);
  // Terminated is closed when the terminate message arrives; Close then releases the client side.
  ASSERT_TRUE(c->Terminated.Wait(10000));
  c->Close();
  // The simulator notices the client leave and frees its framebuffer.
  bool gone = false;
  // Polls stats up to 1000 times at 10 ms intervals, about 10 s, because the simulator notices the
  // disconnect on its own schedule.
  for (int i = 0; i < 1000 && !gone; ++i) {
    gone = !Stats(sim).Bool("connected");
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(gone);
  EXPECT_FALSE(Exists(firstShm));

  auto again = connect(6);
  ASSERT_TRUE(again);
  // A new client may choose another type: 954 * 1696 * 2 = 3235968 bytes. clients counts every
  // connection so far, hence 2.
  EXPECT_EQ(again->Shm.size(), 3235968u);
  Stats s(sim);
  EXPECT_TRUE(s.Bool("connected"));
  EXPECT_EQ(s.Int("clients"), 2);
  EXPECT_EQ(s.Int("fb_type"), 6);
}

TEST(SimTest, FbBytesAnnouncesASmallerFramebuffer) {
  SimProcess sim({"--fb-bytes", "3240"});  // one row of 1620 pixels
  ASSERT_TRUE(sim.Ready());
  auto c = connect();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Shm.size(), 3240u);
  setPixel(*c, 1620, 3, 0, 0x0000);
  ASSERT_TRUE(c->FullUpdate());
  ASSERT_EQ(sim.Ctl({"wait-update", "10000", "--after", "0"}).status, 0);
  const std::string shot = sim.Dir() + "/shot.png";
  ASSERT_EQ(sim.Ctl({"shot", shot}).status, 0);
  Picture p = readPng(shot);
  ASSERT_EQ(p.height, 2160);
  // The shot is still the full 1620 x 2160 screen; only row 0 is backed by the 3240 bytes, so the
  // black pixel shows there and row 1 stays white.
  EXPECT_EQ(p.At(3, 0), (Rgb{0, 0, 0}));
  EXPECT_EQ(p.At(3, 1), (Rgb{255, 255, 255}));
  EXPECT_EQ(Stats(sim).Int("fb_bytes"), 3240);
}

TEST(SimTest, StoppingRemovesSocketsAndSharedMemory) {
  struct Case {
    const char* name;
    std::function<void(SimProcess&)> stop;
  };
  const Case cases[] = {
      {"SIGTERM", [](SimProcess& s) { kill(s.Pid(), SIGTERM); }},
      {"SIGINT", [](SimProcess& s) { kill(s.Pid(), SIGINT); }},
      {"quit", [](SimProcess& s) { EXPECT_EQ(s.Ctl({"quit"}).status, 0); }},
  };
  // Each way of stopping must exit with status 0 and remove the fixed socket, the shared-memory
  // file and the control socket, and the client must see Terminated.
  for (const Case& k : cases) {
    SimProcess sim;
    ASSERT_TRUE(sim.Ready()) << k.name;
    auto c = connect();
    ASSERT_TRUE(c) << k.name;
    std::string shm = Stats(sim).Text("shm");
    ASSERT_TRUE(Exists(shm)) << k.name;
    k.stop(sim);
    EXPECT_EQ(sim.Wait(), 0) << k.name;
    EXPECT_FALSE(Exists(kSocketPath)) << k.name;
    EXPECT_FALSE(Exists(shm)) << k.name;
    EXPECT_FALSE(Exists(sim.Control())) << k.name;
    EXPECT_TRUE(c->Terminated.Wait(10000)) << k.name;
  }
}

TEST(SimTest, AStaleSocketIsReplacedButALiveServerIsNot) {
  // A socket file nobody listens on, as a killed server leaves it.
  {
    // Binding creates the socket file; closing it without listen leaves a path on which no one
    // accepts connections.
    int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, kSocketPath);
    unlink(kSocketPath);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    close(fd);
  }
  // The first simulator must take over the stale path. The second finds it live, leaves it alone
  // and exits with status 1, so it never becomes ready.
  SimProcess first;
  ASSERT_TRUE(first.Ready());
  SimProcess second;
  EXPECT_FALSE(second.Ready());
  EXPECT_EQ(second.Wait(), 1);
  EXPECT_TRUE(connect()) << "the first one still serves";
}

TEST(SimTest, TheBrowserViewListensOnLoopbackOnly) {
  // A wildcard address, a non-loopback address, a host name and an address without a port must
  // each make serve exit with status 1 before it becomes ready.
  for (const char* address : {"0.0.0.0:0", "192.0.2.1:8080", "example.com:80", "127.0.0.1"}) {
    SimProcess sim({"--http", address});
    EXPECT_FALSE(sim.Ready()) << address;
    EXPECT_EQ(sim.Wait(), 1) << address;
  }

  SimProcess sim({"--http", "127.0.0.1:0"});
  ASSERT_TRUE(sim.Ready());
  std::string address = Stats(sim).Text("http");
  ASSERT_EQ(address.rfind("127.0.0.1:", 0), 0u) << address;
  int port = std::stoi(address.substr(10));
  httplib::Client http("127.0.0.1", port);
  auto page = http.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("<img"), std::string::npos);

  auto c = connect();
  ASSERT_TRUE(c);
  // Cross-site requests are refused: a foreign Host, or a tap without the
  // header a plain form cannot send.
  auto foreign = http.Get("/stats", {{"Host", "attacker.example:80"}});
  ASSERT_TRUE(foreign);
  EXPECT_EQ(foreign->status, 403);
  auto bare = http.Post("/tap?x=1&y=2");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->status, 403);

  // With the header present, a tap over HTTP reaches the client as the same press and release pair
  // that a ctl tap produces.
  auto tap = http.Post("/tap?x=12&y=34", {{"X-Qtfb-Sim", "1"}}, "", "text/plain");
  ASSERT_TRUE(tap);
  EXPECT_EQ(tap->status, 200);
  InputEvent e;
  ASSERT_TRUE(c->Input.Take(&e, 10000));
  EXPECT_EQ(e, (InputEvent{16, 0, 12, 34, 0}));
  ASSERT_TRUE(c->Input.Take(&e, 10000));
  EXPECT_EQ(e, (InputEvent{17, 0, 12, 34, 0}));

  ASSERT_TRUE(c->FullUpdate());
  // /wait with after=0 returns once the update count passes 0, with the counts in its JSON body.
  auto waited = http.Get("/wait?after=0");
  ASSERT_TRUE(waited);
  EXPECT_NE(waited->body.find("\"updates\":1"), std::string::npos) << waited->body;
  auto png = http.Get("/screen.png");
  ASSERT_TRUE(png);
  EXPECT_EQ(png->get_header_value("Content-Type"), "image/png");
  // A PNG file starts with one non-ASCII byte followed by "PNG", hence substr(1, 3).
  EXPECT_EQ(png->body.substr(1, 3), "PNG");
}

}  // namespace
}  // namespace quorlin::qtfb
