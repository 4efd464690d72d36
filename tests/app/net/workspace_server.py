#!/usr/bin/python3
"""A stand-in for the maker's workspace service on 127.0.0.1, with state, for the pool tests.

    /usr/bin/python3 workspace_server.py --dir DIR [--devices N] [--lifetime S]

On start it makes DIR/ca.pem and DIR/leaf.pem as maker_server.py does, then writes, for
each device a, b, ... (two unless --devices says otherwise), DIR/identity-a.json
{"workspace": id, "identity": {"deviceId", "fingerprint", "name"}}, the settings
DIR/maker-server.json whose "api" is this server and whose "trust" is ca.pem, and last its
port to DIR/port (atomically). SIGTERM stops it; it also stops when its parent goes away or
after --lifetime seconds.

Under /api/v1/workspace/:
    POST session   {identity..., "station", "platform", "version"} -> {"token", "workspace":
                   {"id", "salt", "epoch"}, "station": {"id", "name"}}; an unknown device is
                   404 "Устройство не найдено"; a station another device holds is 409
                   "STATION_MOVED"
    POST ops       {"stream": "pool", "ops": [op]} with "Authorization: Device TOKEN" ->
                   {"results": [result]}; an unknown token is 401
    GET  changes?stream=pool&since=N -> {"seq", "products": [{"org", "g", "tag", "free",
                   "issued"}]}
One pool of codes, keyed by their digest "k", each with its organisation digest. A code is
free, taken (by a job, until the job is received), issued (received), printed, or used (a
local code the station announced). "issued" in counts is every code that is not free.

Every request is one JSON line in DIR/ops.jsonl: "time", "method", "path", "query",
"status", "device", "station", for sessions the "body" and the "token" given, and for
operations "type", "id" and "op" (the payload).

Test routes: GET /test/pool -> {"free", "issued", "printed", "codes", "seq"}; GET
/test/codes -> every code {"k", "g", "org", "state", "job", "station", "c"}; GET
/test/history -> the printed history; POST /test/reset -> an empty pool (devices and
stations kept); POST /test/epoch -> the workspace's epoch grows by one.

Switches: DIR/switches.json, read again whenever it changes (write and rename), is
{"switches": [SWITCH, ...]}. A switch applies to the first "times" (default 1, 0 for every)
matching requests; "on" is "session", "ops" or "changes", "type" narrows ops to one kind
("pool.fetch"). What it does:
    "status", "json" | "text" | "size"   answer this instead (size: that many bytes of "x"
                                          wrapped as a JSON text)
    "drop": true                          close the connection without an answer, unapplied
    "drop_after_apply": true              apply the operation, then close after the answer's head
    "delay": S                            wait S seconds first (silence)
    "patch": {...}                        merge-patch the real answer (null deletes a member)
    "total_delta": N                      the "total" of a take or takeAll grows by N
    "page": N                             fetch and printed pages of N codes
    "repeat_page": true                   printed always answers the first page again
    "overlap": true                       a printed page after the first starts one code early
    "headers": {...}                      with "status", extra headers (a redirect's Location)
    "bad_digest": true                    the first code of a fetch page has another "k"
    "other_gtin": true                    the first code of a fetch page names another "g"
    "no_c": true                          the first code of a fetch page has no "c"
    "bad_code": true                      the first code of a fetch page is not a code
    "other_org": true                     every code of a fetch page names another "org"
    "seq_back": true                      changes answers a "seq" below the one asked
"""
import argparse
import base64
import hashlib
import http.server
import json
import os
import secrets
import socket
import ssl
import sys
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import maker_server  # noqa: E402  (its TLS set-up)

UNKNOWN_DEVICE = "Устройство не найдено"
PREFIX = "/api/v1/workspace/"
GS = "\x1d"


def now_ms():
    return int(time.time() * 1000)


def merge_patch(target, patch):
    if not isinstance(patch, dict):
        return patch
    if not isinstance(target, dict):
        target = {}
    out = dict(target)
    for key, value in patch.items():
        if value is None:
            out.pop(key, None)
        else:
            out[key] = merge_patch(out.get(key), value)
    return out


def serial_of(code):
    """The serial (21) of a marking code's text, "" when it has none."""
    if not code or not code.startswith("01") or len(code) < 19 or code[16:18] != "21":
        return ""
    return code[18:].split(GS)[0]


class Switches:
    def __init__(self, path):
        self.path = path
        self.stamp = None
        self.table = []
        self.used = {}

    def pick(self, on, kind=None):
        """The switches that apply to this request, their use counted."""
        try:
            st = os.stat(self.path)
            stamp = (st.st_mtime_ns, st.st_size, st.st_ino)
        except FileNotFoundError:
            stamp = None
        if stamp != self.stamp:
            self.stamp = stamp
            self.used = {}
            self.table = []
            if stamp is not None:
                with open(self.path, encoding="utf-8") as f:
                    self.table = json.load(f).get("switches", [])
        picked = []
        for i, sw in enumerate(self.table):
            if sw.get("on") != on:
                continue
            if "type" in sw and sw["type"] != kind:
                continue
            times = sw.get("times", 1)
            if times and self.used.get(i, 0) >= times:
                continue
            self.used[i] = self.used.get(i, 0) + 1
            picked.append(sw)
        return picked


class Pool:
    """The workspace: devices, stations, sessions and the pool of codes."""

    def __init__(self, folder, devices):
        self.folder = folder
        self.lock = threading.Lock()
        self.workspace = {"id": "ws-" + secrets.token_hex(8),
                          "salt": base64.urlsafe_b64encode(secrets.token_bytes(16)).decode().rstrip("="),
                          "epoch": 1}
        self.devices = {}
        for i in range(devices):
            letter = chr(ord("a") + i)
            device = {"deviceId": "dev-" + letter + "-" + secrets.token_hex(8),
                      "fingerprint": "fp-" + letter + "-" + secrets.token_hex(8),
                      "name": "Компьютер " + letter.upper()}
            self.devices[device["deviceId"]] = device
            with open(os.path.join(folder, "identity-" + letter + ".json"), "w", encoding="utf-8") as f:
                json.dump({"workspace": self.workspace["id"], "identity": device}, f, ensure_ascii=False)
        self.stations = {}   # station id -> device id
        self.tokens = {}     # token -> (device id, station id)
        self.reset()

    def reset(self):
        self.codes = {}      # k -> code
        self.order = []      # k in the order the pool learnt them
        self.jobs = {}       # job -> {"keys": [...], "station", "received"}
        self.history = []    # printed codes in order
        self.seq = 0

    def remark_tag(self):
        return self.digest("remark")

    def digest(self, text):
        salt = self.workspace["salt"]
        raw = base64.urlsafe_b64decode(salt + "=" * (-len(salt) % 4))
        return base64.urlsafe_b64encode(hashlib.sha256(raw + text.encode("utf-8")).digest()).decode()[:22]

    def counts(self):
        products = {}
        for k in self.order:
            code = self.codes.get(k)
            if code is None:
                continue
            key = (code["org"], code["g"], code["tag"])
            entry = products.setdefault(key, {"org": key[0], "g": key[1], "tag": key[2], "free": 0, "issued": 0})
            entry["free" if code["state"] == "free" else "issued"] += 1
        return list(products.values())

    def learn(self, k, **fields):
        code = {"k": k, "g": "", "org": "", "tag": "", "c": None, "file": None,
                "state": "free", "job": None, "station": None}
        code.update(fields)
        self.codes[k] = code
        self.order.append(k)
        return code

    def give(self, code, job, station):
        code["state"] = "taken"
        code["job"] = job
        code["station"] = station
        entry = self.jobs.setdefault(job, {"keys": [], "station": station, "received": False})
        if code["k"] not in entry["keys"]:
            entry["keys"].append(code["k"])

    def print_(self, code, station, job):
        code["state"] = "printed" if code["state"] != "used" else "used"
        self.history.append({"k": code["k"], "g": code["g"], "job": job or "", "at": now_ms(),
                             "computer": self.devices[self.stations[station]]["name"] if station in self.stations else "",
                             "station": station, "serial": serial_of(code.get("c")), "org": code["org"]})

    # --- operations -------------------------------------------------------------------
    def op(self, op, station, switches):
        kind = op.get("type", "")
        handler = getattr(self, "op_" + kind.replace("pool.", ""), None)
        if not kind.startswith("pool.") or handler is None:
            return 400, {"error": {"code": "UNKNOWN_OP", "message": kind}}
        result = handler(op, station, switches)
        self.seq += 1
        return 200, {"results": [result]}

    def op_add(self, op, station, sw):
        job = op.get("job")
        for item in op.get("codes", []):
            code = self.codes.get(item["k"])
            if code is None:
                code = self.learn(item["k"], g=item["g"], org=op["org"], tag=item["tag"],
                                  c=item.get("c"), file=op.get("file"))
            elif code.get("c") is None:
                code["c"] = item.get("c")
            if job and code["state"] in ("free", "taken") and code["job"] in (None, job):
                self.give(code, job, station)
            elif not job and code["state"] in ("taken", "issued") and code["station"] == station:
                # A code this station held comes back (after a drain, it gives it again).
                code.update(state="free", job=None, station=None)
        return {}

    def op_adopt(self, op, station, sw):
        for item in op.get("keys", []):
            code = self.codes.get(item["k"]) or self.learn(item["k"], g=item["g"], org=item["org"], tag=item["tag"])
            if code["state"] not in ("printed", "used"):
                code["state"] = "used"
                self.print_(code, station, None)
        return {}

    def op_spend(self, op, station, sw):
        for item in op.get("keys", []):
            k = item if isinstance(item, str) else item["k"]
            code = self.codes.get(k)
            if code is not None and code["state"] not in ("printed", "used"):
                job = code["job"]
                self.print_(code, station, job)
                if isinstance(item, dict) and "layout" in item:
                    self.history[-1]["layout"] = item["layout"]
        return {}

    def op_return(self, op, station, sw):
        for item in op.get("codes", []):
            code = self.codes.get(item["k"])
            if code is None:
                code = self.learn(item["k"], g=item["g"], tag=item["tag"], c=item.get("c"))
            if code["state"] in ("taken", "issued") and code["job"] == op.get("job"):
                code.update(state="free", job=None, station=None)
        return {}

    def take_total(self, job, sw):
        total = len(self.jobs[job]["keys"])
        for s in sw:
            total += s.get("total_delta", 0)
        return total

    def op_take(self, op, station, sw):
        job = op["job"]
        if job not in self.jobs:
            plan = []
            short = []
            for item in op["items"]:
                free = [k for k in self.order if self.codes.get(k) and self.codes[k]["state"] == "free"
                        and self.codes[k]["org"] == op["org"] and self.codes[k]["g"] == item["g"]
                        and self.codes[k]["tag"] == item["tag"] and k not in plan]
                if len(free) < item["n"]:
                    short.append({"g": item["g"], "tag": item["tag"], "n": item["n"], "free": len(free)})
                plan.extend(free[:item["n"]])
            if short:
                return {"short": short}
            self.jobs[job] = {"keys": [], "station": station, "received": False}
            for k in plan:
                self.give(self.codes[k], job, station)
        return {"total": self.take_total(job, sw)}

    def op_takeAll(self, op, station, sw):
        job = op["job"]
        if job not in self.jobs:
            self.jobs[job] = {"keys": [], "station": station, "received": False}
            for k in self.order:
                code = self.codes.get(k)
                if code is not None and code["state"] == "free":
                    self.give(code, job, station)
        return {"total": self.take_total(job, sw)}

    def op_fetch(self, op, station, sw):
        entry = self.jobs.get(op["job"])
        keys = entry["keys"] if entry else []
        size = 1000
        for s in sw:
            size = s.get("page", size)
        start = int(op.get("from", 0))
        page = []
        for k in keys[start:start + size]:
            code = self.codes[k]
            page.append({"c": code["c"], "k": k, "g": code["g"], "tag": code["tag"], "org": code["org"]})
        for s in sw:
            if page and s.get("bad_digest"):
                page[0]["k"] = self.digest("something else")
            if page and s.get("other_gtin"):
                page[0]["g"] = "04600000000015"
            if page and s.get("no_c"):
                del page[0]["c"]
            if page and s.get("bad_code"):
                page[0]["c"] = "not a code"
                page[0]["k"] = self.digest("not a code")
                page[0]["g"] = "not a code"[:14]
            if s.get("other_org"):
                for code in page:
                    code["org"] = self.digest("0000000000")
        return {"codes": page}

    def op_received(self, op, station, sw):
        entry = self.jobs.get(op["job"])
        if entry:
            entry["received"] = True
            for k in entry["keys"]:
                if self.codes[k]["state"] == "taken" and self.codes[k]["job"] == op["job"]:
                    self.codes[k]["state"] = "issued"
        return {}

    def op_exact(self, op, station, sw):
        job = op["job"]
        refused = []
        for item in op.get("codes", []):
            code = self.codes.get(item["k"])
            if code is None:
                continue
            if code["state"] in ("printed", "used") or (code["state"] in ("taken", "issued") and code["job"] != job):
                refused.append(item["k"])
        if not refused:
            for item in op.get("codes", []):
                code = self.codes.get(item["k"])
                if code is not None and code["state"] == "free":
                    self.give(code, job, station)
        return {"refused": refused}

    def op_remove(self, op, station, sw):
        mine = [k for k in self.order if self.codes.get(k) and self.codes[k]["org"] == op["org"]
                and self.codes[k]["file"] == op["file"]]
        if not op.get("confirmed") and any(self.codes[k]["state"] in ("printed", "used") for k in mine):
            return {"confirm": True}
        removed = 0
        for k in mine:
            if self.codes[k]["state"] == "free":
                del self.codes[k]
                removed += 1
        return {"confirm": False, "removed": removed}

    def op_printed(self, op, station, sw):
        size = 2000
        since = int(op.get("since", 0))
        for s in sw:
            size = s.get("page", size)
            if s.get("repeat_page"):
                since = 0
            if s.get("overlap") and since > 0:
                since -= 1
        entries = [dict((k, v) for k, v in h.items() if k not in ("org", "layout"))
                   for h in self.history if h["org"] == op.get("org")]
        return {"codes": entries[since:since + size]}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "workspace-server"
    sys_version = ""

    def log_message(self, *args):
        pass

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def send_json(self, status, body, raw=None, headers=None):
        data = raw if raw is not None else json.dumps(body, ensure_ascii=False).encode("utf-8")
        self.send_response(status)
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
        self.wfile.flush()

    def answer_switched(self, sw, entry):
        """Answers as a switch says, the request logged first; False when no switch answers.
        A request held by a delay logs "released" once it is answered or dropped."""
        delayed = False
        for s in sw:
            if s.get("delay"):
                time.sleep(float(s["delay"]))
                delayed = True
        answering = [s for s in sw if s.get("drop") or "json" in s or "text" in s or "size" in s
                     or ("status" in s and "patch" not in s)]
        if not answering:
            return False
        entry["status"] = "switched"
        self.log(entry)
        s = answering[0]
        if s.get("drop"):
            self.close_connection = True
        elif "json" in s or "text" in s or "size" in s:
            if "size" in s:
                raw = b'"' + b"x" * max(0, int(s["size"]) - 2) + b'"'
            elif "text" in s:
                raw = s["text"].encode("utf-8")
            else:
                raw = json.dumps(s["json"], ensure_ascii=False).encode("utf-8")
            self.send_json(int(s.get("status", 200)), None, raw, s.get("headers"))
        else:
            self.send_json(int(s["status"]), {}, None, s.get("headers"))
        if delayed:
            self.log({"event": "released"})
        return True

    def patched(self, body, sw):
        for s in sw:
            if "patch" in s:
                body = merge_patch(body, s["patch"])
        return body

    def log(self, entry):
        entry["time"] = time.time()
        self.server.log(entry)

    def answer(self):
        body = self.read_body()
        url = urllib.parse.urlsplit(self.path)
        pool = self.server.pool
        entry = {"method": self.command, "path": url.path, "query": url.query,
                 "client": self.headers.get("X-Client")}
        if url.path.startswith("/test/"):
            return self.test_route(url.path)
        if not url.path.startswith(PREFIX):
            return self.send_json(404, {"error": {"code": "NOT_FOUND"}})
        route = url.path[len(PREFIX):]
        try:
            request = json.loads(body) if body else None
        except ValueError:
            request = None
        if route == "session" and self.command == "POST":
            return self.session(request, entry)
        token = (self.headers.get("Authorization") or "")
        token = token[len("Device "):] if token.startswith("Device ") else None
        with pool.lock:
            holder = pool.tokens.get(token)
        if route == "ops" and self.command == "POST":
            return self.ops(request, holder, entry)
        if route == "changes" and self.command == "GET":
            return self.changes(urllib.parse.parse_qs(url.query), holder, entry)
        return self.reply(entry, 404, {"error": {"code": "NOT_FOUND"}})

    def session(self, request, entry):
        pool = self.server.pool
        sw = self.server.switches_for("session")
        entry.update(kind="session", body=request)
        device = (request or {}).get("deviceId")
        station = (request or {}).get("station")
        entry.update(device=device, station=station)
        if self.answer_switched(sw, entry):
            return
        with pool.lock:
            if device not in pool.devices:
                status, body = 404, {"error": {"code": "DEVICE_UNKNOWN", "message": UNKNOWN_DEVICE}}
            elif not isinstance(station, str) or not station:
                status, body = 400, {"error": {"code": "STATION_REQUIRED", "message": "нет станции"}}
            elif pool.stations.get(station, device) != device:
                status, body = 409, {"error": {"code": "STATION_MOVED", "message": "станция занята"}}
            else:
                pool.stations[station] = device
                token = secrets.token_urlsafe(24)
                pool.tokens[token] = (device, station)
                entry["token"] = token
                status, body = 200, {"token": token, "workspace": dict(pool.workspace),
                                     "station": {"id": station, "name": pool.devices[device]["name"]}}
        self.reply(entry, status, self.patched(body, sw))

    def reply(self, entry, status, body):
        entry["status"] = status
        self.log(entry)
        self.send_json(status, body)

    def gate(self, sw, holder, entry):
        """True when a switch or a missing session answered the request."""
        if self.answer_switched(sw, entry):
            return True
        if holder is None:
            self.reply(entry, 401, {"error": {"code": "AUTH_EXPIRED", "message": "сессия истекла"}})
            return True
        return False

    def ops(self, request, holder, entry):
        pool = self.server.pool
        ops = (request or {}).get("ops") or [{}]
        first = ops[0] if isinstance(ops[0], dict) else {}
        sw = self.server.switches_for("ops", first.get("type"))
        entry.update(kind="ops", type=first.get("type"), id=first.get("id"), op=first,
                     stream=(request or {}).get("stream"))
        if holder is not None:
            entry.update(device=holder[0], station=holder[1])
        if self.gate(sw, holder, entry):
            return
        if (request or {}).get("stream") != "pool" or len(ops) != 1 or self.headers.get("X-Client") != "desktop":
            return self.reply(entry, 400, {"error": {"code": "BAD_REQUEST", "message": "неверный запрос"}})
        with pool.lock:
            try:
                status, body = pool.op(first, holder[1], sw)
            except (KeyError, TypeError, ValueError) as e:
                status, body = 400, {"error": {"code": "BAD_REQUEST", "message": repr(e)}}
        if any(s.get("drop_after_apply") for s in sw):
            # The answer's head, then the connection ends before its body.
            entry["status"] = "dropped"
            self.log(entry)
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", "64")
            self.end_headers()
            self.wfile.flush()
            self.close_connection = True
            return
        self.reply(entry, status, self.patched(body, sw))

    def changes(self, query, holder, entry):
        pool = self.server.pool
        sw = self.server.switches_for("changes")
        entry.update(kind="changes")
        if self.gate(sw, holder, entry):
            return
        with pool.lock:
            since = int((query.get("since") or ["-1"])[0])
            seq = pool.seq
            if any(s.get("seq_back") for s in sw):
                seq = since - 1
            body = {"seq": seq, "products": pool.counts()}
        self.reply(entry, 200, self.patched(body, sw))

    def test_route(self, path):
        pool = self.server.pool
        with pool.lock:
            if path == "/test/pool":
                states = [c["state"] for c in pool.codes.values()]
                body = {"free": states.count("free"), "issued": len(states) - states.count("free"),
                        "printed": states.count("printed") + states.count("used"),
                        "codes": len(states), "seq": pool.seq}
            elif path == "/test/codes":
                body = [dict(pool.codes[k]) for k in pool.order if k in pool.codes]
            elif path == "/test/history":
                body = list(pool.history)
            elif path == "/test/reset" and self.command == "POST":
                pool.reset()
                body = {}
            elif path == "/test/epoch" and self.command == "POST":
                pool.workspace["epoch"] += 1
                body = dict(pool.workspace)
            else:
                return self.send_json(404, {"error": {"code": "NOT_FOUND"}})
        self.send_json(200, body)

    def handle_one_request(self):
        try:
            super().handle_one_request()
        except (ConnectionError, ssl.SSLError, socket.timeout):
            self.close_connection = True

    do_GET = do_POST = answer


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = False

    def __init__(self, folder, pool, context):
        self.folder = folder
        self.pool = pool
        self.context = context
        self.switches = Switches(os.path.join(folder, "switches.json"))
        self.switch_lock = threading.Lock()
        self.log_lock = threading.Lock()
        self.log_path = os.path.join(folder, "ops.jsonl")
        super().__init__(("127.0.0.1", 0), Handler)

    def switches_for(self, on, kind=None):
        with self.switch_lock:
            return self.switches.pick(on, kind)

    def log(self, entry):
        line = json.dumps(entry, ensure_ascii=False) + "\n"
        with self.log_lock, open(self.log_path, "a", encoding="utf-8") as f:
            f.write(line)

    def finish_request(self, request, client_address):
        request.settimeout(60)
        try:
            request = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        super().finish_request(request, client_address)

    def handle_error(self, request, client_address):
        pass


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--dir", required=True)
    parser.add_argument("--devices", type=int, default=2)
    parser.add_argument("--lifetime", type=float, default=3600)
    args = parser.parse_args()

    folder = os.path.abspath(args.dir)
    os.makedirs(folder, exist_ok=True)
    maker_server.make_ca(folder)
    maker_server.make_leaf(folder, folder)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(folder, "leaf.pem"), os.path.join(folder, "leaf.key"))

    pool = Pool(folder, args.devices)
    server = Server(folder, pool, context)
    port = server.server_address[1]
    with open(os.path.join(folder, "maker-server.json"), "w", encoding="utf-8") as f:
        json.dump({"api": "https://127.0.0.1:%d/api/v1" % port, "updates": "", "updateKey": "",
                   "domain": "", "trust": "ca.pem"}, f)
    port_file = os.path.join(folder, "port")
    with open(port_file + ".part", "w") as f:
        f.write(str(port))
    os.replace(port_file + ".part", port_file)

    maker_server.serve_until_stopped(server, args.lifetime)

if __name__ == "__main__":
    sys.exit(main())
