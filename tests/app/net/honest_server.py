#!/usr/bin/python3
"""A stand-in of the marking system on 127.0.0.1: its sign-in (True API) and its order station.

    python3 honest_server.py --dir DIR --tools TOOLS [--lifetime S]

TOOLS is the folder of the signing tools' stand-ins (tests/data/cryptopro); the server
lays out tools of its own in DIR/tools (make_tools.py) and checks every signature it is
sent against their signing CA with `openssl cms -verify`. Both stands are served: each of
the four hosts ("trueApi", "trueApiTest", "orderStation", "orderStationTest") listens on a
port of its own, all on the TLS set-up of maker_server.py (DIR/ca.pem):

    DIR/hosts.json      the hosts settings file for the program: the four bases on
                        127.0.0.1, the marketplaces empty, "trust": "ca.pem" and
                        "signingTools": [DIR/tools/]
    DIR/oms, DIR/connection, DIR/thumbprint   the OMS ID, the connection id and the
                        certificate thumbprint a connection needs
    DIR/port            the order station's port, written last once all listen
    DIR/requests.jsonl  one JSON line per request, as market_server.py writes them:
                        time, service, method, path, query, headers, body, json, status,
                        refused (the reason of a refusal)

    GET  /api/v3/true-api/auth/key                 a fresh challenge {uuid, data}
    POST /api/v3/true-api/auth/simpleSignIn/{id}   {uuid, data}: the attached signature of
                                                   the challenge; gives {token}
    GET  /api/v3/ping?omsId=                       {omsId, apiVersion}
    POST /api/v3/order?omsId=                      a new order; "X-Signature" must be the
                                                   detached signature of the body's bytes
    GET  /api/v3/order/status?orderId=&gtin=&omsId=   [{..., bufferStatus, totalPassed}]
    GET  /api/v3/codes?orderId=&gtin=&quantity=&omsId=   the next codes of the order
    GET  /api/v3/order/codes/blocks?orderId=&gtin=&omsId=   the blocks handed out
    GET  /api/v3/order/codes/retry?blockId=&omsId=  a block's codes again

Every station request needs "clientToken" of a sign-in and the OMS ID. Codes are those of
tests/data/codes/make_codes.py for the order's GTIN.

DIR/control.json is read again whenever it changes (write and rename); it is an object of
switches:
    statusWalk [S, ...]   the statuses of an order's status answers, one a poll, the last
                          repeated (["PENDING", "ACTIVE"]); all codes handed out: EXHAUSTED
    reject TEXT           orders are REJECTED with this "rejectionReason"
    statusArray false     the status answer is the object itself, not an array of one
    statusAnswer JSON     the status answer as given
    batchLimit N          at most N codes a batch, whatever is asked
    serveTwice            the second batch of an order repeats the first
    codesOtherGtin        codes of another GTIN
    codesNotArray         "codes" is a text (also of a block fetched again)
    codesOmsId TEXT       the "omsId" of code answers (also of a block fetched again)
    orderId TEXT          the "orderId" the order answer carries
    orderDelay S          the order answer waits S seconds after the request was read
    dropOrder             the order request is read, then the connection closed unanswered
                          (logged with "route": true)
    refuseToken           every station request is refused with 401
    pingOmsId TEXT        the "omsId" of the ping answer
    challenge {uuid, data}   the challenge given ("data" may be {"repeat": C, "count": N})
    signIn JSON           the sign-in answer as given
"""
import base64
import json
import os
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "data", "codes"))
import maker_server  # noqa: E402
import make_codes  # noqa: E402
import market_server  # noqa: E402
from market_server import Refused, need, write_atomic  # noqa: E402

HOSTS_FILE = os.path.join(HERE, "..", "..", "..", "resources", "integration-hosts.json")
SERVICES = ["trueApi", "trueApiTest", "orderStation", "orderStationTest"]
OTHER_GTIN = "04600000000015"


def members(value, keys, what):
    need(isinstance(value, dict) and list(value.keys()) == keys,
         "%s must hold exactly %s in this order" % (what, ", ".join(keys)))


def verify(signature_b64, content, ca, detached):
    """The content an attached signature holds, or True for a detached one over `content`;
    Refused when openssl does not verify it against the signing CA."""
    try:
        der = base64.b64decode(signature_b64, validate=True)
    except ValueError:
        raise Refused(400, "the signature is not Base64")
    with tempfile.TemporaryDirectory() as work:
        sig = os.path.join(work, "sig.der")
        with open(sig, "wb") as f:
            f.write(der)
        command = ["openssl", "cms", "-verify", "-inform", "DER", "-in", sig, "-CAfile", ca,
                   "-purpose", "any", "-out", os.path.join(work, "out")]
        if detached:
            body = os.path.join(work, "body")
            with open(body, "wb") as f:
                f.write(content)
            command += ["-binary", "-content", body]
        done = subprocess.run(command, capture_output=True)
        need(done.returncode == 0, "the signature does not verify: " + done.stderr.decode(errors="replace")[:200])
        with open(os.path.join(work, "out"), "rb") as f:
            return f.read()


class Session(market_server.Session):
    """The identities, challenges, tokens, orders and blocks of this run; the control file
    (read again as market_server.py's is) changes switches only, never what was issued."""

    def __init__(self, folder):
        self.folder = folder
        self.tools = os.path.join(folder, "tools")
        self.oms = str(uuid.uuid4())
        self.connection = str(uuid.uuid4())
        self.lock = threading.RLock()
        self.control_path = os.path.join(folder, "control.json")
        self.stamp = None
        self.switches = {}
        self.challenges = {}
        self.tokens = set()
        self.orders = {}
        self.blocks = {}

    def load(self, control):
        self.switches = control

    def route(self, service, method, path):
        """An answer instead of the service's own: the order read, then dropped unanswered."""
        if self.switch("dropOrder") and service.startswith("orderStation") and (method, path) == (
                "POST", "/api/v3/order"):
            return {"drop": True}
        return None


def refuse(status, message):
    return status, {"error_message": message}


class TrueApi:
    refuse = staticmethod(refuse)

    def __init__(self, session):
        self.s = session

    def handle(self, request):
        prefix = "/api/v3/true-api"
        need(request.path.startswith(prefix + "/"), "unknown path " + request.path, 404)
        path = request.path[len(prefix):]
        if request.method == "GET" and path == "/auth/key":
            return self.challenge()
        if request.method == "POST" and path.startswith("/auth/simpleSignIn/"):
            return self.sign_in(request, urllib.parse.unquote(path[len("/auth/simpleSignIn/"):]))
        raise Refused(404, "unknown method " + request.method + " " + path)

    def challenge(self):
        given = self.s.switch("challenge", {})
        key = given.get("uuid", str(uuid.uuid4()))
        data = given.get("data", "challenge-" + uuid.uuid4().hex + "-Данные для подписи")
        if isinstance(data, dict):
            data = data["repeat"] * data["count"]
        with self.s.lock:
            self.s.challenges[key] = data
        return 200, {"uuid": key, "data": data}

    def sign_in(self, request, connection):
        given = self.s.switch("signIn")
        if given is not None:
            return 200, given
        body = request.json
        members(body, ["uuid", "data"], "body")
        need(connection == self.s.connection, "unknown connection " + connection, 403)
        with self.s.lock:
            challenge = self.s.challenges.pop(body["uuid"], None)
        need(challenge is not None, "unknown or used challenge")
        content = verify(body["data"], None, os.path.join(self.s.tools, "signing-ca.pem"), False)
        need(content == challenge.encode("utf-8"), "the signature holds another text")
        token = "token-" + uuid.uuid4().hex
        with self.s.lock:
            self.s.tokens.add(token)
        return 200, {"token": token}


class Station:
    refuse = staticmethod(refuse)

    def __init__(self, session):
        self.s = session

    def handle(self, request):
        s = self.s
        query = urllib.parse.parse_qs(request.query, keep_blank_values=True)
        for name, values in query.items():
            need(len(values) == 1, "query member %s given %d times" % (name, len(values)))
        q = {k: v[0] for k, v in query.items()}
        need(q.get("omsId", "").lower() == s.oms.lower(), "unknown omsId " + q.get("omsId", ""))
        if s.switch("refuseToken"):
            raise Refused(401, "Token is expired")
        need(request.headers.get("clienttoken") in s.tokens, "no valid clientToken", 401)
        route = (request.method, request.path)
        if route == ("GET", "/api/v3/ping"):
            need(set(q) == {"omsId"}, "ping takes omsId only")
            return 200, {"omsId": s.switch("pingOmsId", q["omsId"]), "apiVersion": "2.0.0", "omsVersion": "3.1.0"}
        if route == ("POST", "/api/v3/order"):
            return self.order(request, q)
        if route == ("GET", "/api/v3/order/status"):
            need(set(q) == {"orderId", "gtin", "omsId"}, "status takes orderId, gtin and omsId")
            return self.status(q)
        if route == ("GET", "/api/v3/codes"):
            need(set(q) == {"orderId", "gtin", "quantity", "omsId"}, "codes take orderId, gtin, quantity, omsId")
            return self.codes(q)
        if route == ("GET", "/api/v3/order/codes/blocks"):
            need(set(q) == {"orderId", "gtin", "omsId"}, "blocks take orderId, gtin and omsId")
            order = self.find(q)
            return 200, {"omsId": q["omsId"], "orderId": q["orderId"], "gtin": q["gtin"],
                         "blocks": [{"blockId": b, "blockDateTime": 1700000000000, "quantity": len(self.s.blocks[b])}
                                    for b in order["blocks"]]}
        if route == ("GET", "/api/v3/order/codes/retry"):
            need(set(q) == {"blockId", "omsId"}, "retry takes blockId and omsId")
            with s.lock:
                codes = s.blocks.get(q["blockId"])
            need(codes is not None, "unknown block", 404)
            return 200, self.batch(q, codes, q["blockId"])
        raise Refused(404, "unknown method %s %s" % route)

    def order(self, request, q):
        s = self.s
        need(set(q) == {"omsId"}, "an order takes omsId only")
        need(request.headers.get("content-type", "").startswith("application/json"), "the body must be JSON")
        signature = request.headers.get("x-signature")
        need(signature, "no X-Signature")
        verify(signature, request.body, os.path.join(s.tools, "signing-ca.pem"), True)
        body = request.json
        members(body, ["productGroup", "products", "attributes"], "body")
        products = body["products"]
        need(isinstance(products, list) and len(products) == 1, "one product")
        members(products[0], ["gtin", "quantity", "serialNumberType", "templateId", "cisType"], "product")
        members(body["attributes"], ["releaseMethodType", "createMethodType"], "attributes")
        p = products[0]
        need(isinstance(p["quantity"], int) and p["quantity"] > 0, "quantity must be a positive integer")
        need(p["serialNumberType"] == "OPERATOR" and p["cisType"] == "UNIT", "OPERATOR serials of UNIT codes")
        need(body["attributes"]["createMethodType"] == "SELF_MADE", "SELF_MADE")
        need(body["attributes"]["releaseMethodType"] in ("PRODUCTION", "IMPORT", "REMARK"), "release method")
        if s.switch("orderDelay"):
            time.sleep(float(s.switch("orderDelay")))
        order_id = str(uuid.uuid4())
        with s.lock:
            s.orders[order_id] = {"gtin": p["gtin"], "quantity": p["quantity"], "group": body["productGroup"],
                                  "polls": 0, "passed": 0, "blocks": []}
        return 200, {"omsId": q["omsId"], "orderId": s.switch("orderId", order_id),
                     "expectedCompleteTimestamp": 1700000000000}

    def find(self, q):
        with self.s.lock:
            order = self.s.orders.get(q["orderId"])
        need(order is not None, "unknown order " + q["orderId"], 404)
        need(order["gtin"] == q["gtin"], "another GTIN")
        return order

    def state(self, order):
        if self.s.switch("reject"):
            return "REJECTED"
        if order["passed"] >= order["quantity"]:
            return "EXHAUSTED"
        walk = self.s.switch("statusWalk", ["PENDING", "ACTIVE"])
        return walk[min(order["polls"], len(walk) - 1)]

    def status(self, q):
        given = self.s.switch("statusAnswer")
        if given is not None:
            return 200, given
        order = self.find(q)
        with self.s.lock:
            state = self.state(order)
            order["polls"] += 1
        answer = {"orderId": q["orderId"], "gtin": q["gtin"], "bufferStatus": state,
                  "totalCodes": order["quantity"], "leftInBuffer": order["quantity"] - order["passed"],
                  "totalPassed": order["passed"], "poolsExhausted": state == "EXHAUSTED"}
        if state == "REJECTED":
            answer["rejectionReason"] = self.s.switch("reject")
        return 200, [answer] if self.s.switch("statusArray", True) else answer

    def codes(self, q):
        s = self.s
        order = self.find(q)
        need(q["quantity"].isdigit() and 1 <= int(q["quantity"]) <= 150000, "quantity 1 to 150000")
        with s.lock:
            need(self.state(order) == "ACTIVE", "the order is not active")
            if s.switch("serveTwice") and len(order["blocks"]) == 1 and not order.get("twice"):
                order["twice"] = True
                block = order["blocks"][0]
                codes = s.blocks[block]
            else:
                count = min(int(q["quantity"]), order["quantity"] - order["passed"], s.switch("batchLimit", 150000))
                gtin = OTHER_GTIN if s.switch("codesOtherGtin") else order["gtin"]
                check = {"lp": "44", "shoes": "88", "water": "93"}.get(order["group"], "88")
                codes = make_codes.batch(gtin, count, q["orderId"], order["passed"], check=check)
                block = str(uuid.uuid4())
                s.blocks[block] = codes
                order["blocks"].append(block)
                order["passed"] += count
        return 200, self.batch(q, codes, block)

    def batch(self, q, codes, block):
        s = self.s
        return {"omsId": s.switch("codesOmsId", q["omsId"]), "codes": "x" if s.switch("codesNotArray") else codes,
                "blockId": block}


def main():
    import argparse
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--dir", required=True)
    parser.add_argument("--tools", required=True)
    parser.add_argument("--lifetime", type=float, default=3600)
    args = parser.parse_args()

    folder = os.path.abspath(args.dir)
    os.makedirs(folder, exist_ok=True)
    sys.path.insert(0, os.path.abspath(args.tools))
    import make_tools  # noqa: E402
    thumbprint = make_tools.make(os.path.join(folder, "tools"))

    with open(HOSTS_FILE, encoding="utf-8") as f:
        shipped = json.load(f)
    names = sorted({urllib.parse.urlsplit(shipped[s]).hostname for s in SERVICES})
    maker_server.make_ca(folder)
    maker_server.make_leaf(folder, folder, names)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(folder, "leaf.pem"), os.path.join(folder, "leaf.key"))

    session = Session(folder)
    log_lock = threading.Lock()
    servers = {}
    for service in SERVICES:
        api = TrueApi(session) if service.startswith("trueApi") else Station(session)
        servers[service] = market_server.Server(folder, service, session, api, context, log_lock)

    hosts = {k: "" for k in shipped}
    for service, server in servers.items():
        hosts[service] = "https://127.0.0.1:%d" % server.server_address[1]
    hosts["trust"] = "ca.pem"
    hosts["signingTools"] = [os.path.join(folder, "tools") + "/"]
    write_atomic(os.path.join(folder, "hosts.json"), json.dumps(hosts, indent=2))
    write_atomic(os.path.join(folder, "oms"), session.oms)
    write_atomic(os.path.join(folder, "connection"), session.connection)
    write_atomic(os.path.join(folder, "thumbprint"), thumbprint)
    write_atomic(os.path.join(folder, "port"), str(servers["orderStation"].server_address[1]))

    market_server.serve(servers.values(), args.lifetime)

if __name__ == "__main__":
    sys.exit(main())
