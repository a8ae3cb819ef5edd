#!/usr/bin/python3
"""Loopback HTTP server for tests: scripted routes, port 0, prints "PORT <n>" once listening.

Routes file (JSON): {"/path": {"status": 200, "headers": {...}, "content_type": "...",
                               "body": "text" | "body_file": "/abs/path", "delay": 0.0,
                               "chunk_delay": 0.0, "chunk_size": 65536}}
A route ending in "*" matches every path with that prefix. Range requests are honoured for bodies.
Each request is appended to the --log file as "METHOD PATH RANGE".
The routes file is read again whenever it changes, so a test may add routes that name the port.
With --cert and --key (PEM files) the server speaks https.
With --bodies DIR every request is also saved: DIR/<n>.headers (the request line and headers as received)
and DIR/<n>.body (its body bytes), n counting from 1.
"""
import argparse
import json
import os
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def load_routes(path):
    with open(path, "rb") as handle:
        return json.load(handle)


class Handler(BaseHTTPRequestHandler):
    routes = {}
    routes_path = None
    routes_mtime = None
    log_path = None
    bodies_dir = None
    saved = 0
    saved_lock = threading.Lock()
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):  # keep test output quiet
        pass

    def find_route(self):
        if self.routes_path:
            mtime = os.stat(self.routes_path).st_mtime_ns
            if mtime != Handler.routes_mtime:
                Handler.routes, Handler.routes_mtime = load_routes(self.routes_path), mtime
        path = self.path.split("?", 1)[0]
        if path in self.routes:
            return self.routes[path]
        for key, route in self.routes.items():
            if key.endswith("*") and path.startswith(key[:-1]):
                return route
        return None

    def record(self):
        if not self.log_path:
            return
        with open(self.log_path, "a", encoding="utf-8") as handle:
            handle.write("%s %s %s\n" % (self.command, self.path, self.headers.get("Range", "-")))

    def body_of(self, route):
        if "body_file" in route:
            with open(route["body_file"], "rb") as handle:
                return handle.read()
        body = route.get("body", "")
        return body.encode("utf-8") if isinstance(body, str) else bytes(body)

    def serve(self, head_only):
        self.record()
        route = self.find_route()
        if route is None:
            route = {"status": 404, "body": "not found"}
        time.sleep(float(route.get("delay", 0)))
        status = int(route.get("status", 200))
        body = self.body_of(route)
        start, end = 0, len(body) - 1
        range_header = self.headers.get("Range")
        if status == 200 and range_header and range_header.startswith("bytes=") and body:
            first, _, last = range_header[6:].split(",")[0].partition("-")
            try:
                if first:
                    start = int(first)
                    end = int(last) if last else len(body) - 1
                else:
                    start = max(0, len(body) - int(last))
                end = min(end, len(body) - 1)
                if start > end:
                    self.send_response(416)
                    self.send_header("Content-Range", "bytes */%d" % len(body))
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                status = 206
            except ValueError:
                start, end = 0, len(body) - 1
        payload = body[start:end + 1]
        self.send_response(status)
        self.send_header("Content-Type", route.get("content_type", "application/octet-stream"))
        self.send_header("Content-Length", str(len(payload)))
        self.send_header("Accept-Ranges", "bytes")
        if status == 206:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end, len(body)))
        for name, value in route.get("headers", {}).items():
            self.send_header(name, value)
        self.end_headers()
        if head_only:
            return
        chunk_delay = float(route.get("chunk_delay", 0))
        chunk_size = int(route.get("chunk_size", 65536))
        try:
            for offset in range(0, len(payload), chunk_size):
                self.wfile.write(payload[offset:offset + chunk_size])
                self.wfile.flush()
                if chunk_delay:
                    time.sleep(chunk_delay)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def do_GET(self):
        self.save(b"")
        self.serve(False)

    def do_HEAD(self):
        self.serve(True)

    def save(self, body):
        if not self.bodies_dir:
            return
        with Handler.saved_lock:
            Handler.saved += 1
            number = Handler.saved
        base = os.path.join(self.bodies_dir, str(number))
        with open(base + ".body", "wb") as handle:
            handle.write(body)
        with open(base + ".headers", "wb") as handle:
            handle.write(self.requestline.encode("latin-1") + b"\r\n")
            for name, value in self.headers.items():
                handle.write(("%s: %s\r\n" % (name, value)).encode("latin-1"))

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0") or 0)
        body = self.rfile.read(length) if length else b""
        self.save(body)
        self.serve(False)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--routes", required=True)
    parser.add_argument("--log")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--bodies")
    args = parser.parse_args()
    Handler.routes_path = args.routes
    Handler.log_path = args.log
    Handler.bodies_dir = args.bodies
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    sys.stdout.write("PORT %d\n" % server.server_address[1])
    sys.stdout.flush()
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
