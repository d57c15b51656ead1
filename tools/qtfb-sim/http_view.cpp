/*
 * Serves the browser view over cpp-httplib on a loopback address, on a thread of its own. Start
 * checks the HOST:PORT text, installs a Host-header check that runs before every route, registers
 * the routes, binds, and only then starts the listening thread. Stop halts the server and joins
 * that thread, and the destructor calls it. Every route reads or drives the shared State: shots
 * are encoded by EncodePng, /wait blocks in State::WaitUpdate, and /tap hands events to
 * State::Inject.
 */
#include "http_view.h"

#include "shot_png.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <httplib.h>

#include <charconv>
#include <thread>

// The page is the bytes from qtfb_sim_page up to, but not including, qtfb_sim_page_end;
// set_content is given their difference as the length, so no terminating zero is relied on.
extern "C" const unsigned char qtfb_sim_page[];
extern "C" const unsigned char qtfb_sim_page_end[];

namespace quorlin::qtfbsim {
namespace {

// The longest a /wait request is held open, in milliseconds, before it answers with the stats as
// they stand.
constexpr int kLongPollMs = 20000;

// "127.0.0.1" for the loopback names we accept, empty for anything else.
std::string loopbackHost(const std::string& host) {
  if (host == "localhost") return "127.0.0.1";
  // Both the bracketed and the bare form give the bare "::1", which Start binds and later brackets
  // again for its result.
  if (host == "[::1]" || host == "::1") return "::1";
  in_addr a{};
  if (inet_pton(AF_INET, host.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127) return host;
  return {};
}

// The Host header of a request names this machine's loopback (a page that
// reached us through some other name is refused, which defeats DNS
// rebinding).
bool hostHeaderIsLocal(const std::string& hostHeader) {
  std::string host = hostHeader;
  // "[::1]:8080" keeps everything up to its ']' and gives "[::1]"; with no ']' find gives npos,
  // npos + 1 is 0, and the empty host is refused. Otherwise the text from the first ':' is cut
  // off, so "localhost:8080" gives "localhost". A missing Host header is empty and is refused too.
  if (!host.empty() && host.front() == '[') {
    host = host.substr(0, host.find(']') + 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  return !loopbackHost(host).empty();
}

template <class T>
bool number(const std::string& s, T* out) {
  // Accepts only when the whole string is a number of type T. "" and "12a" both fail, so a missing
  // query parameter, which reads as empty, is rejected. For a signed T a leading '-' parses.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

// The routes capture state by reference, so the State must outlive this object.
struct HttpView::Impl {
  explicit Impl(State& s) : state(s) {}
  State& state;
  httplib::Server server;
  std::thread thread;
};

HttpView::HttpView(State& state) : impl_(std::make_unique<Impl>(state)) {}

HttpView::~HttpView() { Stop(); }

Result<std::string> HttpView::Start(const std::string& hostPort) {
  // The last ':' splits host from port, so "[::1]:8080" gives host "[::1]" and port 8080. A
  // missing colon, or a port outside 0..65535, is a usage error.
  size_t colon = hostPort.rfind(':');
  int port = -1;
  if (colon == std::string::npos || !number(hostPort.substr(colon + 1), &port) || port < 0 ||
      port > 65535) {
    return Fail(fmt::format("--http {}: expected HOST:PORT", hostPort));
  }
  // The name is replaced by the address actually bound, so "localhost:0" binds 127.0.0.1.
  std::string host = loopbackHost(hostPort.substr(0, colon));
  if (host.empty()) {
    return Fail(fmt::format("--http {}: only loopback addresses (127.0.0.0/8, [::1]) are served",
                            hostPort));
  }

  httplib::Server& srv = impl_->server;
  State& state = impl_->state;
  // Runs before every route. Unhandled lets the request go on to its route; Handled ends it with
  // the 403 set here.
  srv.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    if (hostHeaderIsLocal(req.get_header_value("Host"))) return httplib::Server::HandlerResponse::Unhandled;
    res.status = 403;
    res.set_content("forbidden host\n", "text/plain");
    return httplib::Server::HandlerResponse::Handled;
  });
  srv.Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(reinterpret_cast<const char*>(qtfb_sim_page),
                    static_cast<size_t>(qtfb_sim_page_end - qtfb_sim_page), "text/html; charset=utf-8");
  });
  srv.Get("/screen.png", [&state](const httplib::Request&, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    // Empty until a client has connected. The no-store header makes the browser fetch a fresh
    // picture after each redraw.
    auto shot = state.TakeShot();
    if (!shot) {
      res.status = 404;
      res.set_content("no client has connected yet\n", "text/plain");
      return;
    }
    auto png = EncodePng(*shot);
    if (!png) {
      res.status = 500;
      res.set_content(png.error().Text() + "\n", "text/plain");
      return;
    }
    res.set_content(std::move(*png), "image/png");
  });
  srv.Get("/wait", [&state](const httplib::Request& req, httplib::Response& res) {
    int64_t after = -1;
    // Without after, the value stays -1 and the stats come back at once. A present but non-numeric
    // after gets a 400 with no body.
    if (req.has_param("after") && !number(req.get_param_value("after"), &after)) {
      res.status = 400;
      return;
    }
    // Returns once more than after updates were seen, or after kLongPollMs. Either way the body is
    // the same stats object, and its updates count shows which happened.
    if (after >= 0) state.WaitUpdate(after, kLongPollMs);
    res.set_header("Cache-Control", "no-store");
    // The stats object carries "updates" and "connected" among the rest.
    res.set_content(state.StatsJson(), "application/json");
  });
  srv.Get("/stats", [&state](const httplib::Request&, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    res.set_content(state.StatsJson(), "application/json");
  });
  srv.Post("/tap", [&state](const httplib::Request& req, httplib::Response& res) {
    int32_t x, y;
    // The header is checked before the coordinates, so a request without it is refused whatever
    // its query holds.
    if (req.get_header_value("X-Qtfb-Sim") != "1") {
      res.status = 403;
      res.set_content("missing X-Qtfb-Sim header\n", "text/plain");
      return;
    }
    if (!number(req.get_param_value("x"), &x) || !number(req.get_param_value("y"), &y)) {
      res.status = 400;
      res.set_content("expected x and y\n", "text/plain");
      return;
    }
    // Event 16 is the touch press and 17 its release, both at x, y.
    qtfb::InputEvent events[] = {{16, 0, x, y, 0}, {17, 0, x, y, 0}};
    auto before = state.Inject(events);
    // When Inject fails, the answer is 409 with its message; otherwise the body is the number
    // Inject returned.
    if (!before) {
      res.status = 409;
      res.set_content(before.error().Text() + "\n", "text/plain");
      return;
    }
    res.set_content(fmt::format("{}\n", *before), "text/plain");
  });

  // With port 0 the system picks a port, and bind_to_any_port reports which one, or a negative
  // value on failure. A fixed port is reported back as it is when bind_to_port succeeds.
  int bound = port == 0 ? srv.bind_to_any_port(host) : (srv.bind_to_port(host, port) ? port : -1);
  if (bound < 0) return Fail(fmt::format("--http {}: cannot listen there", hostPort));
  // The thread starts only after a successful bind, so a busy port makes Start fail at once. The
  // lambda keeps a reference into impl_, so Stop must join it before impl_ is freed.
  impl_->thread = std::thread([&srv] { srv.listen_after_bind(); });
  // An IPv6 result gets brackets so that it reads as HOST:PORT, e.g. "[::1]:43121".
  return host == "::1" ? fmt::format("[::1]:{}", bound) : fmt::format("{}:{}", host, bound);
}

void HttpView::Stop() {
  // If Start failed or never ran, or Stop already ran, there is no joinable thread and this does
  // nothing, so the destructor may call it again.
  if (!impl_->thread.joinable()) return;
  // stop makes listen_after_bind return, which lets the join finish.
  impl_->server.stop();
  impl_->thread.join();
}

}  // namespace quorlin::qtfbsim
