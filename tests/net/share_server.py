#!/usr/bin/env python3
"""Stands in for Dropbox in the download tests: an HTTPS server on 127.0.0.1.

usage: share_server.py CERT KEY ROGUE_CERT ROGUE_KEY

Serves two ports with the same pages: one with CERT (issued by the test's
trusted authority), one with ROGUE_CERT (issued by an authority nobody
trusts). Prints "ready PORT ROGUE_PORT" once both listen.
"""
import http.server
import socketserver
import ssl
import sys
import threading
import time
from urllib.parse import parse_qs, urlsplit

USER_AGENT = "Mozilla/5.0 (X11; Linux aarch64) quorlin-remarkable/1.0"
ARCHIVE = b"PK\x03\x04quorlin test archive"


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def cookies(self):
        jar = {}
        for header in self.headers.get_all("Cookie") or []:
            for part in header.split(";"):
                name, _, value = part.strip().partition("=")
                jar[name] = value
        return jar

    def reply(self, status, body=b"", content_type=None, headers=()):
        self.send_response(status)
        if content_type is not None:
            self.send_header("Content-Type", content_type)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def stall(self, status, first_bytes, headers=()):
        """Promises 100000 bytes, sends the first ones and then nothing."""
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", "100000")
        self.end_headers()
        self.wfile.write(first_bytes)
        self.wfile.flush()
        time.sleep(120)

    def redirect(self, location, cookie=None, status=302):
        headers = [("Location", location)]
        if cookie:
            headers.append(("Set-Cookie", cookie))
        self.reply(status, b"moved", "text/plain", headers)

    def do_GET(self):
        url = urlsplit(self.path)
        path, query = url.path, parse_qs(url.query)
        host = (self.headers.get("Host") or "").split(":")[0]
        port = self.server.server_address[1]
        if self.headers.get("User-Agent") != USER_AGENT:
            return self.reply(403, b"wrong user agent", "text/plain")

        # The shared link: sets a cookie for the whole domain and sends the
        # client on to another host, which wants that cookie.
        if path == "/s/folder":
            if query.get("dl") != ["1"] or host != "share.quorlin.test":
                return self.reply(400, b"bad link", "text/plain")
            return self.redirect(f"https://dl.quorlin.test:{port}/fetch",
                                 "t=abc; Domain=quorlin.test; Path=/; Secure; HttpOnly")
        if path == "/fetch":
            if self.cookies().get("t") != "abc":
                return self.reply(403, b"no cookie", "text/plain")
            return self.redirect("/zip", "u=def; Path=/", status=307)
        if path == "/zip":
            jar = self.cookies()
            if jar.get("t") != "abc" or jar.get("u") != "def":
                return self.reply(403, b"no cookie", "text/plain")
            return self.reply(200, ARCHIVE, "application/zip")

        if path.startswith("/hops/"):
            left = int(path[len("/hops/"):])
            if left == 0:
                return self.reply(200, ARCHIVE, "application/zip")
            return self.redirect(f"/hops/{left - 1}", status=(301, 302, 303, 307, 308)[left % 5])
        # Redirects whose bodies must never be read: one far longer than any
        # download limit, one that stalls after its first bytes.
        if path.startswith("/moved-with-body/"):
            size = int(path[len("/moved-with-body/"):])
            return self.reply(302, b"m" * size, "text/html", [("Location", "/hops/0")])
        if path == "/moved-then-stall":
            return self.stall(301, b"<html>moved", [("Location", "/hops/0")])
        # Downgrades to plain HTTP.
        if path == "/to-http":
            return self.redirect(f"http://{host}:{port}/hops/0")
        if path == "/to-http-later":
            return self.redirect(f"https://dl.quorlin.test:{port}/to-http", status=307)
        if path == "/missing":
            return self.reply(404, b"<html>not here</html>", "text/html")
        if path == "/html":
            return self.reply(200, b"<!doctype html><p>sign in</p>", "text/html; charset=utf-8")
        if path == "/p":
            return self.reply(200, b"P", "application/octet-stream")
        if path == "/untyped":
            return self.reply(200, b"hello")
        if path == "/pk":
            return self.reply(200, b"PK", "application/zip")
        if path.startswith("/big/"):
            size = int(path[len("/big/"):])
            body = b"PK" + bytes(i % 251 for i in range(size - 2))
            return self.reply(200, body, "application/zip")
        if path == "/stall":
            return self.stall(200, b"PK\x03\x04", [("Content-Type", "application/zip")])
        return self.reply(404, b"unknown", "text/plain")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # clients that refuse our certificate end connections rudely


def serve(cert, key):
    server = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    # The handshake happens in the connection's own thread, so a client that
    # stalls or fails it holds up nobody else.
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def main():
    cert, key, rogue_cert, rogue_key = sys.argv[1:5]
    trusted = serve(cert, key)
    rogue = serve(rogue_cert, rogue_key)
    print(f"ready {trusted} {rogue}", flush=True)
    threading.Event().wait()


if __name__ == "__main__":
    main()
