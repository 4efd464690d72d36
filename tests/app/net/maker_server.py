#!/usr/bin/python3
"""A scripted HTTPS (or plain HTTP) server on 127.0.0.1 for the network tests.

    /usr/bin/python3 maker_server.py --dir DIR [--routes ROUTES.json] [--plain] [--ca-from CADIR]

DIR is the test's own folder. On start the server makes DIR/ca.pem (a CA of this run) and
DIR/leaf.pem (a certificate for IP 127.0.0.1 signed by it) with `openssl req`, unless they are
there already; --ca-from signs the leaf with the CA of another folder instead. Clients trust
DIR/ca.pem. When it listens it writes its port to DIR/port (atomically); every request, and
every TLS handshake that failed, is one JSON line in DIR/requests.jsonl. SIGTERM stops it; it
also stops when its parent goes away or after --lifetime seconds.

ROUTES.json (default DIR/routes.json) is read again whenever it changes, so a test scripts
each case by replacing the file (write and rename). It is an object:

    {"routes": [ROUTE, ...], "default": ROUTE}

A ROUTE answers the first request whose path (without the query) equals "path", or starts
with "prefix", and whose method equals "method" when given:

    "status": 200            status code
    "headers": {"K": "V"}    extra response headers
    "text": "..."            body as UTF-8 text; "{id}" is the request's "id" (JSON member or
                             multipart part), "{port}" this server's port
    "json": {...}            body as JSON, same substitutions in its strings
    "file": "name"           body from a file (relative to DIR)
    "fill": "abc", "size": N body of N bytes repeating "fill" (large bodies, made as sent)
    "redirect": "URL"        status 302 (unless "status" says otherwise) with Location: URL
                             ("{port}" substituted; a path alone stays relative)
    "delay": S               wait S seconds before answering
    "stall": S               send the headers and "stall_after" body bytes (default 0),
                             then wait S seconds before the rest
    "drop": true             close the connection without an answer
    "drop_after": N          send the headers and N body bytes, then close
    "content_length": N      announce N bytes whatever the body holds (then close)
    "no_length": true        no Content-Length: the body ends when the connection closes
    "chunked": true          Transfer-Encoding: chunked
    "times": N               answer only the first N matching requests, then fall through

A log line holds: "time", "peer" (the client's port: one per connection, so reused
connections show), "method", "path", "query", "headers" (names lower-cased), "length",
"sha256" of the body, "json" when the body is a JSON object, and "parts" for multipart
bodies (parsed with Python's email parser): name, filename as sent, filename_decoded (with
%22, %0D and %0A decoded), content_type, length, sha256, and text for parts under 64 KiB
that are UTF-8.
"""
import argparse
import email.parser
import email.policy
import hashlib
import http.server
import json
import os
import signal
import socket
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse


def openssl_req(key, pem, subject, *extra):
    """A new P-256 key and its certificate (self-signed unless `extra` names a CA)."""
    if os.path.exists(pem) and os.path.exists(key):
        return
    subprocess.run(
        ["openssl", "req", "-x509", "-new", "-newkey", "ec", "-pkeyopt",
         "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", pem, "-days", "3",
         "-subj", subject, *extra],
        check=True, capture_output=True)


def make_ca(folder):
    openssl_req(os.path.join(folder, "ca.key"), os.path.join(folder, "ca.pem"),
                "/CN=Test CA " + os.path.basename(os.path.abspath(folder)),
                "-addext", "basicConstraints=critical,CA:TRUE",
                "-addext", "keyUsage=critical,keyCertSign,cRLSign")


def make_leaf(folder, ca_folder, dns_names=()):
    names = ",".join(["IP:127.0.0.1"] + ["DNS:" + name for name in dns_names])
    openssl_req(os.path.join(folder, "leaf.key"), os.path.join(folder, "leaf.pem"), "/CN=127.0.0.1",
                "-CA", os.path.join(ca_folder, "ca.pem"), "-CAkey", os.path.join(ca_folder, "ca.key"),
                "-addext", "subjectAltName=" + names,
                "-addext", "basicConstraints=critical,CA:FALSE",
                "-addext", "extendedKeyUsage=serverAuth")


class Routes:
    def __init__(self, path):
        self.path = path
        self.stamp = None
        self.table = {"routes": [], "default": {"status": 404, "text": "no route"}}
        self.counts = {}
        self.lock = threading.Lock()

    def pick(self, method, path):
        with self.lock:
            try:
                st = os.stat(self.path)
                stamp = (st.st_mtime_ns, st.st_size, st.st_ino)
            except FileNotFoundError:
                stamp = None
            if stamp != self.stamp:
                self.stamp = stamp
                self.counts = {}
                if stamp is not None:
                    with open(self.path, encoding="utf-8") as f:
                        self.table = json.load(f)
            route = first_route(self.table.get("routes", []), self.counts, method, path)
            return route if route is not None else self.table.get("default", {"status": 404, "text": "no route"})


def first_route(routes, counts, method, path, **fields):
    """The first ROUTE that takes the request (counted in `counts` by index), or None.
    `fields`: further members a route may name and the request's values for them."""
    for i, route in enumerate(routes):
        if "method" in route and route["method"] != method:
            continue
        if "path" in route and route["path"] != path:
            continue
        if "prefix" in route and not path.startswith(route["prefix"]):
            continue
        if any(name in route and route[name] != value for name, value in fields.items()):
            continue
        if "times" in route and counts.get(i, 0) >= route["times"]:
            continue
        counts[i] = counts.get(i, 0) + 1
        return route
    return None


def percent_decode_name(name):
    return name.replace("%22", '"').replace("%0D", "\r").replace("%0A", "\n")


def parse_parts(content_type, body):
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
        b"Content-Type: " + content_type.encode("latin-1") + b"\r\n\r\n" + body)
    parts = []
    if not message.is_multipart():
        return parts
    for part in message.iter_parts():
        data = part.get_payload(decode=True) or b""
        disposition = part.get("Content-Disposition", "")
        params = dict(part.get_params(header="content-disposition") or [])
        entry = {
            "name": params.get("name"),
            "disposition": str(disposition),
            "content_type": part.get_content_type() if part.get("Content-Type") else None,
            "length": len(data),
            "sha256": hashlib.sha256(data).hexdigest(),
        }
        if "filename" in params:
            entry["filename"] = params["filename"]
            entry["filename_decoded"] = percent_decode_name(params["filename"])
        if len(data) < 65536:
            try:
                entry["text"] = data.decode("utf-8")
            except UnicodeDecodeError:
                pass
        parts.append(entry)
    return parts


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "maker-server"
    sys_version = ""

    def log_message(self, *args):
        pass

    def handle_expect_100(self):
        # Logged with the headers; answered as any server would.
        return super().handle_expect_100()

    def read_body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            body = b""
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return body
                body += self.rfile.read(size)
                self.rfile.readline()
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def record(self, body):
        url = urllib.parse.urlsplit(self.path)
        entry = {
            "time": time.time(),
            "peer": self.client_address[1],
            "method": self.command,
            "path": url.path,
            "query": url.query,
            "headers": {k.lower(): v for k, v in self.headers.items()},
            "length": len(body),
            "sha256": hashlib.sha256(body).hexdigest(),
        }
        content_type = self.headers.get("Content-Type", "")
        if content_type.startswith("multipart/"):
            try:
                entry["parts"] = parse_parts(content_type, body)
            except Exception as e:  # a malformed form is logged, not fatal
                entry["parts_error"] = str(e)
        elif body[:1] == b"{":
            try:
                entry["json"] = json.loads(body)
            except ValueError:
                pass
        self.server.log(entry)
        return entry

    @staticmethod
    def sent_id(entry):
        if isinstance(entry.get("json"), dict) and isinstance(entry["json"].get("id"), str):
            return entry["json"]["id"]
        for part in entry.get("parts", []):
            if part.get("name") == "id":
                return part.get("text", "")
        return ""

    def fill(self, value, entry):
        if isinstance(value, str):
            return value.replace("{id}", self.sent_id(entry)).replace(
                "{port}", str(self.server.server_address[1]))
        if isinstance(value, list):
            return [self.fill(v, entry) for v in value]
        if isinstance(value, dict):
            return {k: self.fill(v, entry) for k, v in value.items()}
        return value

    def body_chunks(self, route, entry):
        """The body as (length, iterator of bytes)."""
        if "size" in route:
            size, pattern = int(route["size"]), route.get("fill", "x").encode("utf-8")
            block = pattern * max(1, 65536 // len(pattern))

            def gen():
                left = size
                while left > 0:
                    piece = block[:left]
                    left -= len(piece)
                    yield piece
            return size, gen()
        if "file" in route:
            data = open(os.path.join(self.server.folder, route["file"]), "rb").read()
        elif "json" in route:
            data = json.dumps(self.fill(route["json"], entry), ensure_ascii=False).encode("utf-8")
        else:
            data = self.fill(route.get("text", ""), entry).encode("utf-8")
        return len(data), iter([data] if data else [])

    def answer(self):
        body = self.read_body()
        entry = self.record(body)
        self.send_route(self.server.routes.pick(self.command, entry["path"]), entry)

    def send_route(self, route, entry):
        """Answers as ROUTE says (the stand-ins of other services reuse this)."""
        if route.get("delay"):
            time.sleep(float(route["delay"]))
        if route.get("drop"):
            self.close_connection = True
            return
        status = int(route.get("status", 302 if "redirect" in route else 200))
        length, chunks = self.body_chunks(route, entry)
        self.send_response(status)
        if "redirect" in route:
            self.send_header("Location", self.fill(route["redirect"], entry))
        headers = self.fill(route.get("headers", {}), entry)
        for k, v in headers.items():
            self.send_header(k, v)
        if "Content-Type" not in headers and ("json" in route):
            self.send_header("Content-Type", "application/json")
        chunked = bool(route.get("chunked"))
        cut = route.get("drop_after")
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        elif route.get("no_length"):
            self.send_header("Connection", "close")
            self.close_connection = True
        else:
            announced = int(route.get("content_length", length))
            self.send_header("Content-Length", str(announced))
            if announced != length or cut is not None:
                self.send_header("Connection", "close")
                self.close_connection = True
        self.end_headers()
        if self.command == "HEAD":
            return
        sent = 0
        stall_at = int(route.get("stall_after", 0)) if route.get("stall") else None
        for piece in chunks:
            if stall_at is not None and sent + len(piece) >= stall_at:
                head = piece[:stall_at - sent]
                self.write(head, chunked)
                self.wfile.flush()
                time.sleep(float(route["stall"]))
                piece, sent, stall_at = piece[len(head):], stall_at, None
            if cut is not None and sent + len(piece) >= cut:
                self.write(piece[:cut - sent], chunked)
                self.wfile.flush()
                self.close_connection = True
                return
            self.write(piece, chunked)
            sent += len(piece)
        if stall_at is not None:
            self.wfile.flush()
            time.sleep(float(route["stall"]))
        if chunked:
            self.wfile.write(b"0\r\n\r\n")
        self.wfile.flush()

    def write(self, data, chunked):
        if not data:
            return
        if chunked:
            self.wfile.write(b"%x\r\n" % len(data) + data + b"\r\n")
        else:
            self.wfile.write(data)

    def handle_one_request(self):
        try:
            super().handle_one_request()
        except (ConnectionError, ssl.SSLError, socket.timeout):
            self.close_connection = True

    do_GET = do_POST = do_PUT = do_HEAD = do_DELETE = answer


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = False

    def __init__(self, folder, routes, context):
        self.folder = folder
        self.routes = Routes(routes)
        self.context = context
        self.log_lock = threading.Lock()
        self.log_path = os.path.join(folder, "requests.jsonl")
        super().__init__(("127.0.0.1", 0), Handler)

    def log(self, entry):
        line = json.dumps(entry, ensure_ascii=False) + "\n"
        with self.log_lock, open(self.log_path, "a", encoding="utf-8") as f:
            f.write(line)

    def finish_request(self, request, client_address):
        # The handshake runs in the request's own thread, so a client that stalls or refuses
        # the certificate holds up nobody else.
        if self.context is not None:
            request.settimeout(30)
            try:
                request = self.context.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError) as e:
                self.log({"time": time.time(), "event": "tls-failed", "error": str(e)})
                return
        super().finish_request(request, client_address)

    def handle_error(self, request, client_address):
        pass


def serve_until_stopped(server, lifetime):
    """Serves until SIGTERM, until the parent goes away or for `lifetime` seconds."""
    signal.signal(signal.SIGTERM, lambda *_: threading.Thread(target=server.shutdown).start())
    parent, deadline = os.getppid(), time.monotonic() + lifetime

    def watch():
        while os.getppid() == parent and time.monotonic() < deadline:
            time.sleep(0.5)
        server.shutdown()
    threading.Thread(target=watch, daemon=True).start()
    server.serve_forever(poll_interval=0.1)
    server.server_close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--dir", required=True)
    parser.add_argument("--routes")
    parser.add_argument("--plain", action="store_true", help="plain HTTP, no TLS")
    parser.add_argument("--ca-from", help="sign the leaf with the CA of this folder")
    parser.add_argument("--lifetime", type=float, default=1800)
    parser.add_argument("--dns", default="",
                        help="host names the leaf also answers for, comma-separated; clients "
                             "reach them with a connect-to mapping onto 127.0.0.1:PORT")
    args = parser.parse_args()

    folder = os.path.abspath(args.dir)
    os.makedirs(folder, exist_ok=True)
    context = None
    if not args.plain:
        ca_folder = os.path.abspath(args.ca_from) if args.ca_from else folder
        make_ca(ca_folder)
        make_leaf(folder, ca_folder, [n for n in args.dns.split(",") if n])
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(folder, "leaf.pem"), os.path.join(folder, "leaf.key"))

    server = Server(folder, args.routes or os.path.join(folder, "routes.json"), context)
    port_file = os.path.join(folder, "port")
    with open(port_file + ".part", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(port_file + ".part", port_file)

    serve_until_stopped(server, args.lifetime)


if __name__ == "__main__":
    sys.exit(main())
