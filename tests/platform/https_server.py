#!/usr/bin/env python3
"""A local HTTPS server for the network tests.

Usage: https_server.py CERT KEY LOG

Binds 127.0.0.1 on a free port, prints the port on a line of its own, then serves. The first
path segment up to any dot picks the behaviour ("/missing.3/..." behaves as "missing"), so each
test can use a path of its own. Every request is appended to LOG as one JSON line.
"""
import json
import socket
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

CHANGELOG = "\n\n# Changelog\n\n## 1.0.3 - 2026-12-10\n\n### Fixed\n- Saving keeps the DPI.\n"

# kind -> (status, body, extra headers)
REPLIES = {
    "log": (200, CHANGELOG, {}),
    "missing": (404, "no such file", {}),
    "odd": (599, "", {}),
    "signin": (200, "<!doctype html><title>Sign in</title>", {}),
    "big": (200, "# Changelog\n" + "x" * (5 << 20), {}),
    "accept": (201, '{"ok":true}', {}),
    "refuse": (200, '{"ok":false}', {}),
    "error": (500, '{"error":"The mailbox is full."}', {}),
    "blank-error": (500, '{"error":""}', {}),
    "ok-500": (500, '{"ok":true}', {}),
    "not-json": (200, "<html>ok</html>", {}),
}

LOG_LOCK = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self, body):
        entry = {
            "method": self.command,
            "path": self.path,
            "user_agent": self.headers.get("User-Agent", ""),
            "content_type": self.headers.get("Content-Type", ""),
            "body": body.decode("utf-8", "replace"),
        }
        with LOG_LOCK, open(self.server.log_path, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry) + "\n")

    def answer(self):
        length = int(self.headers.get("Content-Length", "0") or "0")
        body = self.rfile.read(length) if length else b""
        self.record(body)
        kind = self.path.lstrip("/").split("/", 1)[0].split(".", 1)[0]
        if kind == "stall":
            time.sleep(3)
            return
        if kind == "close":
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        if kind == "downgrade":
            port = self.server.server_address[1]
            self.send_response(302)
            self.send_header("Location", f"http://127.0.0.1:{port}/log/plain")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if kind == "hop":
            self.send_response(302)
            self.send_header("Location", "/log" + self.path[len("/hop"):])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        status, text, headers = REPLIES.get(kind, (404, "unknown case", {}))
        data = text.encode("utf-8")
        self.send_response(status)
        for name, value in headers.items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        try:
            self.answer()
        except OSError:
            pass

    do_POST = do_GET


def main():
    cert, key, log_path = sys.argv[1:4]
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.log_path = log_path
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
