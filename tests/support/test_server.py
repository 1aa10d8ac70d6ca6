#!/usr/bin/env python3
"""Local HTTP/HTTPS server for the tests (Python 3 standard library only).

Started by tests/support/TestServer.cpp; usable by hand too:

    python3 test_server.py [--cert server.pem --key server.key]

It listens on two ports of 127.0.0.1 chosen by the system and prints one line to stdout:

    PORTS <serve-port> <control-port>

The serve port (TLS when --cert/--key are given) answers every method on every path from a
script and records each request. The control port (always plain HTTP) steers it:

  POST /_control  JSON {"action": ...}
    {"action": "script", "method": "POST", "path": "/eventv5", "responses": [R, ...]}
        queue answers for that method and path (method "*" or absent: any method)
    {"action": "default", "method": ..., "path": ..., "response": R}
        the answer once the queue is empty (path absent: every path)
    {"action": "limits", "maxBody": bytes, "strictUtf8": true, "failRate": 0.33, "seed": 1}
        a stricter collector, checked before any script: a body longer than maxBody is
        answered 413 (and not recorded as a body); with strictUtf8 a form body whose decoded values are not UTF-8, or
        whose "datas" is not a JSON array, is answered 400; failRate answers that share of the
        remaining requests 503 (seeded); "refuse": text answers 400 to a form whose "datas"
        holds that text. Absent members switch the check off.
    {"action": "reset"}           forget scripts, defaults, limits and recorded requests
    {"action": "clear_requests"}  forget recorded requests only
  GET /_requests  JSON list of the recorded requests, oldest first:
    {"method", "path", "query", "headers": [[name, value]...], "body", "form": [[name, value]...],
     "status": the status answered (0 when the connection was dropped)}
    ("form" is the decoded body of an application/x-www-form-urlencoded request, else [])

A response R is {"status": 200, "body": "text" or any JSON value, "headers": {name: value},
"delay": seconds before answering (a "hang"), "drop": true to close the connection without an
answer, "count": how many times this entry answers (default 1), "endless": true to send body
bytes until the client hangs up, "gzipBomb": N for a gzip body (sent whether asked for or not)
that inflates to N bytes}. Unscripted: 200 "OK".

The server exits when its stdin reaches end of file, so it never outlives the test that
started it, even if that test crashes.
"""

import argparse
import json
import os
import random
import socket
import ssl
import sys
import threading
import time
import urllib.parse
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOCK = threading.Lock()
SCRIPTS = {}    # (method, path) -> list of [response, remaining count]
DEFAULTS = {}   # (method, path) -> response; path None for every path
REQUESTS = []
LIMITS = {}
RANDOM = random.Random(1)
VERBOSE = bool(os.environ.get("ORBVANE_TEST_SERVER_VERBOSE"))


def key_of(entry):
    method = (entry.get("method") or "*").upper()
    return method, entry.get("path")


def next_response(method, path):
    with LOCK:
        for key in ((method, path), ("*", path)):
            queue = SCRIPTS.get(key)
            if queue:
                entry = queue[0]
                entry[1] -= 1
                if entry[1] <= 0:
                    queue.pop(0)
                return entry[0]
        for key in ((method, path), ("*", path), (method, None), ("*", None)):
            if key in DEFAULTS:
                return DEFAULTS[key]
    return {"status": 200, "body": "OK"}


def content_type_of(headers):
    return (headers.get("Content-Type") or "").split(";")[0].strip().lower()


GZIP_BOMBS = {}


def gzip_bomb(size):
    """A gzip body of `size` zero bytes, made once per size."""
    with LOCK:
        if size not in GZIP_BOMBS:
            packer = zlib.compressobj(9, zlib.DEFLATED, 31)
            chunk = bytes(1 << 20)
            parts = [packer.compress(chunk) for _ in range(size >> 20)]
            parts.append(packer.compress(bytes(size & ((1 << 20) - 1))))
            parts.append(packer.flush())
            GZIP_BOMBS[size] = b"".join(parts)
        return GZIP_BOMBS[size]


class Quiet:
    def log_message(self, fmt, *args):
        if VERBOSE:
            sys.stderr.write("test_server: " + (fmt % args) + "\n")


class ServeHandler(Quiet, BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True  # headers and body go out as two writes: no 40 ms delayed-ACK stall

    def limited_response(self, length, raw_reader):
        """The answer of the stricter collector, or None to go on; reads the body itself."""
        with LOCK:
            limits = dict(LIMITS)
        max_body = limits.get("maxBody")
        if max_body is not None and length > int(max_body):
            raw_reader()  # drained, so the client reads the answer rather than a reset
            return {"status": 413, "body": "Payload Too Large"}, b""
        raw = raw_reader()
        if limits.get("strictUtf8"):
            content_type = (self.headers.get("Content-Type") or "").split(";")[0].strip().lower()
            try:
                text = raw.decode("utf-8", errors="strict")
                if content_type == "application/x-www-form-urlencoded":
                    pairs = urllib.parse.parse_qsl(text, keep_blank_values=True, encoding="utf-8", errors="strict")
                    for name, value in pairs:
                        if name == "datas" and not isinstance(json.loads(value), list):
                            raise ValueError("datas is not a JSON array")
            except (UnicodeDecodeError, ValueError) as error:
                return {"status": 400, "body": "Bad Request: %s" % error}, raw
        refuse = limits.get("refuse")
        if refuse and content_type_of(self.headers) == "application/x-www-form-urlencoded":
            pairs = urllib.parse.parse_qsl(raw.decode("utf-8", errors="replace"), keep_blank_values=True)
            if any(name == "datas" and refuse in value for name, value in pairs):
                return {"status": 400, "body": "Bad Request: refused record"}, raw
        rate = float(limits.get("failRate") or 0)
        if rate > 0:
            with LOCK:
                draw = RANDOM.random()
            if draw < rate:
                return {"status": 503, "body": "Service Unavailable"}, raw
        return None, raw

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        limited, raw = self.limited_response(length, lambda: self.rfile.read(length) if length > 0 else b"")
        body = raw.decode("utf-8", errors="replace")
        parts = urllib.parse.urlsplit(self.path)
        form = []
        content_type = (self.headers.get("Content-Type") or "").split(";")[0].strip().lower()
        if content_type == "application/x-www-form-urlencoded":
            form = urllib.parse.parse_qsl(body, keep_blank_values=True, encoding="utf-8", errors="replace")
        response = limited or next_response(self.command.upper(), parts.path)
        record = {
            "method": self.command,
            "path": parts.path,
            "query": parts.query,
            "headers": [[k, v] for k, v in self.headers.items()],
            "body": body,
            "form": [[k, v] for k, v in form],
            "status": 0 if response.get("drop") else int(response.get("status", 200)),
        }
        with LOCK:
            REQUESTS.append(record)

        delay = float(response.get("delay", 0) or 0)
        if delay > 0:
            time.sleep(delay)
        if response.get("drop"):
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return
        payload = response.get("body", "")
        headers = dict(response.get("headers") or {})
        if response.get("endless") or response.get("gzipBomb"):
            return self.send_hostile(response, headers)
        if isinstance(payload, str):
            data = payload.encode("utf-8")
            headers.setdefault("Content-Type", "text/plain; charset=utf-8")
        else:
            data = json.dumps(payload).encode("utf-8")
            headers.setdefault("Content-Type", "application/json")
        try:
            self.send_response(int(response.get("status", 200)))
            for name, value in headers.items():
                self.send_header(name, str(value))
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(data)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            self.close_connection = True  # the client gave up (time-out, abort)

    def send_hostile(self, response, headers):
        self.close_connection = True
        try:
            self.send_response(int(response.get("status", 200)))
            for name, value in headers.items():
                self.send_header(name, str(value))
            if response.get("endless"):
                self.send_header("Content-Type", "text/plain")
                self.end_headers()
                chunk = b"x" * 65536
                while True:
                    self.wfile.write(chunk)
            data = gzip_bomb(int(response["gzipBomb"]))
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Encoding", "gzip")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            pass

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = do_OPTIONS = handle_any


class ControlHandler(Quiet, BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    disable_nagle_algorithm = True

    def reply(self, status, value):
        data = json.dumps(value).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        if self.path.split("?")[0] == "/_requests":
            with LOCK:
                snapshot = list(REQUESTS)
            self.reply(200, snapshot)
        else:
            self.reply(404, {"error": "unknown control path " + self.path})

    def do_POST(self):
        if self.path != "/_control":
            return self.reply(404, {"error": "unknown control path " + self.path})
        length = int(self.headers.get("Content-Length") or 0)
        try:
            command = json.loads(self.rfile.read(length) or b"{}")
            action = command.get("action")
            with LOCK:
                if action == "script":
                    queue = SCRIPTS.setdefault(key_of(command), [])
                    for response in command.get("responses", []):
                        queue.append([response, int(response.get("count", 1))])
                elif action == "default":
                    DEFAULTS[key_of(command)] = command.get("response", {})
                elif action == "limits":
                    LIMITS.clear()
                    LIMITS.update({k: v for k, v in command.items() if k != "action" and v is not None})
                    RANDOM.seed(int(command.get("seed") or 1))
                elif action == "reset":
                    SCRIPTS.clear()
                    DEFAULTS.clear()
                    REQUESTS.clear()
                    LIMITS.clear()
                elif action == "clear_requests":
                    REQUESTS.clear()
                else:
                    raise ValueError("unknown action %r" % (action,))
        except (ValueError, TypeError, AttributeError) as error:
            return self.reply(400, {"error": str(error)})
        self.reply(200, {"ok": True})


class Server(ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 128  # tests open many connections at once; the default backlog of 5 drops SYNs
    tls_context = None

    def finish_request(self, request, client_address):
        # The TLS handshake runs here, in the connection's own thread, so a slow or failing
        # client never stalls the accept loop.
        if self.tls_context is not None:
            try:
                request = self.tls_context.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError) as error:
                if VERBOSE:
                    sys.stderr.write("test_server: TLS handshake failed: %s\n" % error)
                return
        try:
            self.RequestHandlerClass(request, client_address, self)
        finally:
            if self.tls_context is not None:
                try:
                    request.close()
                except OSError:
                    pass

    def handle_error(self, request, client_address):
        if VERBOSE:
            super().handle_error(request, client_address)


def watch_stdin():
    try:
        while sys.stdin.buffer.read(4096):
            pass
    except OSError:
        pass
    os._exit(0)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cert", help="server certificate chain (PEM); enables TLS")
    parser.add_argument("--key", help="server private key (PEM)")
    parser.add_argument("--no-stdin-watch", action="store_true", help="keep running when stdin closes")
    args = parser.parse_args()

    serve = Server(("127.0.0.1", 0), ServeHandler)
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        serve.tls_context = context
    control = Server(("127.0.0.1", 0), ControlHandler)

    for server in (serve, control):
        threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True).start()
    sys.stdout.write("PORTS %d %d\n" % (serve.server_address[1], control.server_address[1]))
    sys.stdout.flush()

    if args.no_stdin_watch:
        threading.Event().wait()
    else:
        watch_stdin()


if __name__ == "__main__":
    main()
