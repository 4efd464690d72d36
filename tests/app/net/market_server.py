#!/usr/bin/python3
"""A stand-in of the Ozon, Wildberries and Yandex Market seller interfaces on 127.0.0.1.

    python3 market_server.py --dir DIR --catalogue CATALOGUE.json [--lifetime S]

It answers the requests the program's marketplace connectors make from a catalogue of
products, postings, supplies, orders, campaigns, offers, cards and label files, pages the
listings by the services' own cursors and tokens, and refuses (400 with a message in the
service's own error form) any request whose method, path, query, headers or body shape
the services do not take.

TLS is the one of maker_server.py: DIR/ca.pem is a CA of this run, the leaf names IP
127.0.0.1 and every host of resources/integration-hosts.json. Each service host listens on
a port of its own, so the host a request was sent to is known from the port:

    DIR/hosts.json    the hosts settings file for the program: each marketplace base
                      "https://127.0.0.1:PORT", the other services empty, "trust": "ca.pem"
    DIR/ports.json    {"ozon": {"host": "api-seller.ozon.ru", "port": PORT}, ...}: clients
                      that keep the real host names map each onto 127.0.0.1:PORT
    DIR/port          the Ozon port, written last (atomically) once all listen
    DIR/requests.jsonl  one JSON line per request: time, service, host, method, path, query
                      (raw), headers (lower-cased names), body (text), json (when the body
                      is JSON), status, answer_length, refused (the reason of a 400)

DIR/control.json is read again whenever it changes (write and rename); a change also
resets the session's state (issued tokens, label tasks, poll counts). It is an object:

    "catalogue": {...}   a catalogue instead of the one given at start
    "switches": {...}    fault switches, below
    "routes": [ROUTE]    answers that win over the catalogue: maker_server.py's ROUTE
                         language, matched by "service" (a key of ports.json), "method",
                         "path" or "prefix", and "times"

Switches:
    ozonLabelPending N      package-label tasks answer "pending" N times (-1: always)
    ozonLabelError TEXT     package-label tasks fail with this message
    ozonNamesForbidden      characteristic names are refused with 403 (no rights)
    boxesPending N          box-label operations stay "IN_PROGRESS" N times (-1: always)
    boxesStatus S           the status the box-label operation ends with ("SUCCESS")
    boxesFileOnFailure      a "FAILED" box-label operation still carries its file
    wbRepeatNext            the second orders page repeats the first page's "next"
    wbEndless               orders pages never end: one new order each, "next" growing
    wbOrderPage N           orders per page (1000)
    pageSizes {LIST: N}     page sizes of the Yandex Market listings ("campaigns",
                            "orders", "offers", "placements", "cards"; 2, 2, 3, 2, 2)
    synthetic {...}         generated catalogue parts: "ozonProducts" {count, attributes,
                            types}, "wbCards" {count, skus}, "ymOffers" {count, withParams}

The catalogue's form is the one make_market.py writes (tests/data/integrations/).
"""
import base64
import calendar
import copy
import hashlib
import json
import os
import re
import signal
import socket
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import maker_server  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
HOSTS_FILE = os.path.join(HERE, "..", "..", "..", "resources", "integration-hosts.json")
SERVICES = ["ozon", "wildberriesContent", "wildberriesMarketplace", "wildberriesContentSandbox",
            "wildberriesMarketplaceSandbox", "wildberriesCommon", "yandexMarket"]
DATE = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")


class Refused(Exception):
    def __init__(self, status, message):
        super().__init__(message)
        self.status = status
        self.message = message


def need(condition, message, status=400):
    if not condition:
        raise Refused(status, message)


def is_int(value):
    return type(value) is int


def ordered(pairs):
    keys = [k for k, _ in pairs]
    if len(set(keys)) != len(keys):
        raise ValueError("duplicate member")
    return Obj(pairs)


class Obj(dict):
    """A JSON object that remembers the order of its members."""

    def __init__(self, pairs):
        super().__init__(pairs)
        self.order = [k for k, _ in pairs]


def shape(value, keys, what):
    need(isinstance(value, Obj), what + " must be an object")
    need(value.order == keys, what + " must hold exactly " + ", ".join(keys) + " in this order, not " +
         ", ".join(value.order))


def b64url(data):
    return base64.urlsafe_b64encode(json.dumps(data).encode()).decode().rstrip("=")


def token_payload(token):
    """The JSON payload of a Wildberries token, or {} when it has none."""
    parts = token.split(".")
    if len(parts) != 3:
        return {}
    try:
        raw = parts[1] + "=" * (-len(parts[1]) % 4)
        payload = json.loads(base64.urlsafe_b64decode(raw.encode()))
        return payload if isinstance(payload, dict) else {}
    except (ValueError, UnicodeDecodeError):
        return {}


class Session:
    """The catalogue, the switches and what has been issued since the last control change."""

    def __init__(self, folder, catalogue_path):
        self.folder = folder
        self.data_folder = os.path.dirname(os.path.abspath(catalogue_path))
        with open(catalogue_path, encoding="utf-8") as f:
            self.start_catalogue = json.load(f)
        self.control_path = os.path.join(folder, "control.json")
        self.stamp = None
        self.lock = threading.RLock()
        self.load({})

    def load(self, control):
        self.catalogue = copy.deepcopy(control.get("catalogue", self.start_catalogue))
        self.switches = control.get("switches", {})
        self.routes = control.get("routes", [])
        self.route_counts = {}
        self.tokens = {}
        self.token_count = 0
        self.tasks = {}
        self.operations = {}
        self.merged = {}
        self.wb_nexts = []
        synthetic = self.switches.get("synthetic", {})
        self.synthetic = synthetic
        self.page_cache = {}

    def refresh(self):
        with self.lock:
            try:
                st = os.stat(self.control_path)
                stamp = (st.st_mtime_ns, st.st_size, st.st_ino)
            except FileNotFoundError:
                stamp = None
            if stamp == self.stamp:
                return
            self.stamp = stamp
            control = {}
            if stamp is not None:
                with open(self.control_path, encoding="utf-8") as f:
                    control = json.load(f)
            self.load(control)

    def route(self, service, method, path):
        with self.lock:
            return maker_server.first_route(self.routes, self.route_counts, method, path, service=service)

    def issue(self, listing, value):
        """A page token of `listing` standing for `value`: characters an address must
        escape ("&", "#", "=", "+", "/", a space, Cyrillic) ride in every token."""
        with self.lock:
            self.token_count += 1
            token = "p&%d#ю=+/ %s" % (self.token_count, listing)
            self.tokens[(listing, token)] = value
            return token

    def redeem(self, listing, token):
        with self.lock:
            need((listing, token) in self.tokens, "unknown page token: %s" % (token,))
            return self.tokens[(listing, token)]

    def file(self, name):
        with open(os.path.join(self.data_folder, name), "rb") as f:
            return f.read()

    def switch(self, name, default=None):
        return self.switches.get(name, default)


# ---------------------------------------------------------------------------------- Ozon

OZON_FORMATS = {}


def ozon_product_format(attributes):
    """A product as Ozon describes it, with every field its answer carries, as a "%"
    format of the product's numbers: pages are made as fast as the network takes them."""
    if attributes not in OZON_FORMATS:
        values = ", ".join(
            '{"id": %d, "complex_id": 0, "values": [{"dictionary_value_id": %d, '
            '"value": "значение %d-%%(v)d"}]}' % (8000 + a, 900000 + a, a) for a in range(attributes))
        OZON_FORMATS[attributes] = (
            '{"id": %(id)d, "barcode": "%(bc)s", "barcodes": ["%(bc)s"], "name": "Синтетический товар %(i)d", '
            '"offer_id": "SYN-%(i)d", "type_id": %(type)d, "height": 100, "depth": 200, "width": 150, '
            '"dimension_unit": "mm", "weight": 250, "weight_unit": "g", "description_category_id": %(cat)d, '
            '"primary_image": "https://cdn.example/images/%(i)d.jpg", "images": ["https://cdn.example/images/'
            '%(i)d-0.jpg", "https://cdn.example/images/%(i)d-1.jpg", "https://cdn.example/images/%(i)d-2.jpg"], '
            '"model_info": {"model_id": %(model)d, "count": 1}, "complex_attributes": [], "color_image": "", '
            '"attributes": [' + values + '], "pdf_list": [], "sku": %(sku)d}')
    return OZON_FORMATS[attributes]


def ozon_synthetic_text(index, attributes, types):
    t = index % types
    return ozon_product_format(attributes) % {
        "id": 100000000 + index, "bc": "46%011d" % index, "i": index, "type": 91000 + t,
        "cat": 17000000 + t, "model": 500000 + index, "sku": 700000000 + index, "v": index % 7}


def ozon_synthetic_names(attributes, types):
    names = {}
    for t in range(types):
        names["%d:%d" % (17000000 + t, 91000 + t)] = [
            {"id": 8000 + a, "name": "Характеристика номер %d" % a, "description": "", "type": "String"}
            for a in range(attributes)]
    return names


class Ozon:
    def __init__(self, session):
        self.s = session

    @property
    def cat(self):
        return self.s.catalogue.get("ozon", {})

    def refuse(self, status, message):
        return status, {"code": 3 if status == 400 else 16, "message": message, "details": []}

    def handle(self, request):
        cat = self.cat
        if request.method == "GET" and request.path.startswith("/files/"):
            need("api-key" not in request.headers and "client-id" not in request.headers,
                 "a file link takes no keys")
            return self.file(request.path[len("/files/"):])
        need(request.method == "POST", "POST only")
        need(request.query == "", "no query here")
        need(request.headers.get("client-id") == cat.get("clientId") and
             request.headers.get("api-key") == cat.get("apiKey"),
             "Invalid Api-Key, please contact support", 401)
        need(request.headers.get("content-type", "").startswith("application/json"),
             "the body must be JSON")
        body = request.json
        handler = {
            "/v1/roles": self.roles,
            "/v1/seller/info": self.seller,
            "/v4/product/info/attributes": self.products,
            "/v1/description-category/attribute": self.names,
            "/v4/posting/fbs/unfulfilled/list": self.postings,
            "/v3/posting/fbs/package-daduz/create": self.create_labels,
            "/v2/posting/fbs/package-daduz/get": self.get_labels,
            "/v3/supply-order/list": self.supply_list,
            "/v3/supply-order/get": self.supply_get,
            "/v1/cargoes/get": self.cargoes,
            "/v1/cargoes-daduz/create": self.create_boxes,
            "/v1/cargoes-daduz/get": self.get_boxes,
        }.get(request.path)
        need(handler is not None, "unknown method " + request.path)
        return handler(body, request)

    def roles(self, body, request):
        shape(body, [], "body")
        return 200, {"roles": [{"name": r, "methods": []} for r in self.cat.get("roles", [])],
                     "expires_at": self.cat.get("expiresAt", "")}

    def seller(self, body, request):
        shape(body, [], "body")
        return 200, {"company": {"name": self.cat.get("company", ""), "inn": "7700000000"},
                     "subscription": {"is_premium": False}}

    def all_products(self):
        synthetic = self.s.synthetic.get("ozonProducts")
        if not synthetic:
            return self.cat.get("products", []), None
        return None, synthetic

    def products(self, body, request):
        shape(body, ["filter", "limit", "last_id"], "body")
        shape(body["filter"], ["visibility"], "filter")
        need(body["filter"]["visibility"] == "ALL", "visibility must be ALL")
        need(is_int(body["limit"]) and 1 <= body["limit"] <= 1000, "limit must be an integer 1..1000")
        need(isinstance(body["last_id"], str), "last_id must be a string")
        start = 0 if body["last_id"] == "" else self.s.redeem("ozon-products", body["last_id"])
        listed, synthetic = self.all_products()
        limit = body["limit"]
        if synthetic:
            count = synthetic["count"]
            end = min(count, start + limit)
            last = self.s.issue("ozon-products", end) if end < count else ""
            return 200, self.synthetic_page(synthetic, start, end, last)
        page = listed[start:start + limit]
        end = start + len(page)
        last = self.s.issue("ozon-products", end) if end < len(listed) else ""
        return 200, {"result": page, "total": len(listed), "last_id": last}

    def synthetic_page(self, synthetic, start, end, last):
        attributes, types = synthetic.get("attributes", 30), synthetic.get("types", 10)
        parts = [ozon_synthetic_text(index, attributes, types) for index in range(start, end)]
        return RawJson('{"result": [' + ", ".join(parts) + '], "total": %d, "last_id": %s}' % (
            synthetic["count"], json.dumps(last, ensure_ascii=False)))

    def names(self, body, request):
        shape(body, ["description_category_id", "type_id", "language"], "body")
        need(is_int(body["description_category_id"]) and is_int(body["type_id"]),
             "description_category_id and type_id must be integers")
        need(body["language"] == "DEFAULT", "language must be DEFAULT")
        if self.s.switch("ozonNamesForbidden"):
            return 403, {"code": 7, "message": "Permission denied", "details": []}
        key = "%d:%d" % (body["description_category_id"], body["type_id"])
        synthetic = self.s.synthetic.get("ozonProducts")
        names = (ozon_synthetic_names(synthetic.get("attributes", 30), synthetic.get("types", 10))
                 if synthetic else self.cat.get("attributeNames", {}))
        return 200, {"result": names.get(key, [])}

    def postings(self, body, request):
        shape(body, ["sort_dir", "limit", "cursor", "filter"], "body")
        need(body["sort_dir"] == "ASC", "sort_dir must be ASC")
        need(is_int(body["limit"]) and body["limit"] == 100, "limit must be 100")
        need(isinstance(body["cursor"], str), "cursor must be a string")
        shape(body["filter"], ["cutoff_from", "cutoff_to", "statuses"], "filter")
        f = body["filter"]
        need(isinstance(f["cutoff_from"], str) and DATE.match(f["cutoff_from"]) and
             isinstance(f["cutoff_to"], str) and DATE.match(f["cutoff_to"]),
             "cutoff dates must be yyyy-MM-ddTHH:mm:ssZ")
        span = (calendar.timegm(time.strptime(f["cutoff_to"], "%Y-%m-%dT%H:%M:%SZ")) -
                calendar.timegm(time.strptime(f["cutoff_from"], "%Y-%m-%dT%H:%M:%SZ")))
        need(span == 60 * 86400, "the cutoff window must be 60 days")
        need(f["statuses"] == ["awaiting_deliver"], "statuses must be [awaiting_deliver]")
        postings = self.cat.get("postings", [])
        size = self.s.switch("ozonPostingPage", 100)
        start = 0 if body["cursor"] == "" else self.s.redeem("ozon-postings", body["cursor"])
        page = postings[start:start + size]
        end = start + len(page)
        more = end < len(postings)
        return 200, {"postings": page, "has_next": more,
                     "cursor": self.s.issue("ozon-postings", end) if more else ""}

    def create_labels(self, body, request):
        shape(body, ["posting_numbers"], "body")
        numbers = body["posting_numbers"]
        need(isinstance(numbers, list) and numbers and all(isinstance(n, str) for n in numbers),
             "posting_numbers must be a list of strings")
        known = {p["posting_number"] for p in self.cat.get("postings", [])}
        for n in numbers:
            need(n in known, "posting not found: " + n)
        with self.s.lock:
            tasks = []
            for kind in ("big_daduz", "small_daduz"):
                task_id = 5000 + len(self.s.tasks) + 1
                self.s.tasks[task_id] = {"postings": numbers, "kind": kind, "polls": 0}
                tasks.append({"task_id": task_id, "task_type": kind})
        return 200, {"tasks": tasks}

    def get_labels(self, body, request):
        shape(body, ["task_id"], "body")
        need(is_int(body["task_id"]), "task_id must be an integer")
        with self.s.lock:
            task = self.s.tasks.get(body["task_id"])
            need(task is not None, "task not found")
            task["polls"] += 1
            polls = task["polls"]
        error = self.s.switch("ozonLabelError")
        if error:
            return 200, {"status": "error", "file_url": "", "error": {"message": error}}
        pending = self.s.switch("ozonLabelPending", 0)
        if pending < 0 or polls <= pending:
            return 200, {"status": "pending", "file_url": "", "error": None}
        name = "task-%d.pdf" % body["task_id"]
        with self.s.lock:
            if name not in self.s.merged:
                self.s.merged[name] = self.merge([self.cat["labels"][n] for n in task["postings"]])
        return 200, {"status": "completed", "error": None,
                     "file_url": "https://127.0.0.1:%d/files/%s" % (request.port, name)}

    def merge(self, names):
        if len(names) == 1:
            return self.s.file(names[0])
        out = os.path.join(self.s.folder, "merge-%d.pdf" % time.time_ns())
        subprocess.run(["qpdf", "--empty", "--pages", *[os.path.join(self.s.data_folder, n) for n in names],
                        "--", out], check=True, capture_output=True)
        with open(out, "rb") as f:
            data = f.read()
        os.remove(out)
        return data

    def file(self, name):
        with self.s.lock:
            data = self.s.merged.get(name)
        need(data is not None, "no such file", 404)
        return 200, Raw(data, "application/pdf")

    def supply_list(self, body, request):
        shape(body, ["filter", "limit", "sort_by", "sort_dir", "last_id"], "body")
        shape(body["filter"], ["states"], "filter")
        need(body["filter"]["states"] == ["DATA_FILLING", "READY_TO_SUPPLY"],
             "states must be DATA_FILLING, READY_TO_SUPPLY")
        need(is_int(body["limit"]) and body["limit"] == 100, "limit must be 100")
        need(body["sort_by"] == "ORDER_CREATION" and body["sort_dir"] == "DESC", "sorting must be ORDER_CREATION DESC")
        need(isinstance(body["last_id"], str), "last_id must be a string")
        orders = self.cat.get("supplyOrders", [])
        start = 0 if body["last_id"] == "" else self.s.redeem("ozon-supplies", body["last_id"])
        page = orders[start:start + 100]
        end = start + len(page)
        return 200, {"order_ids": [o["order_id"] for o in page],
                     "last_id": self.s.issue("ozon-supplies", end) if end < len(orders) else ""}

    def supply_get(self, body, request):
        shape(body, ["order_ids"], "body")
        ids = body["order_ids"]
        need(isinstance(ids, list) and 1 <= len(ids) <= 50 and all(is_int(i) for i in ids),
             "order_ids must be 1..50 integers")
        by_id = {int(o["order_id"]): o for o in self.cat.get("supplyOrders", [])}
        return 200, {"orders": [{k: v for k, v in by_id[i].items() if k != "order_id"} | {"order_id": i}
                                for i in ids if i in by_id]}

    def cargoes(self, body, request):
        shape(body, ["supply_ids"], "body")
        ids = body["supply_ids"]
        need(isinstance(ids, list) and 1 <= len(ids) <= 100 and all(isinstance(i, str) for i in ids),
             "supply_ids must be 1..100 strings")
        cargoes = self.cat.get("cargoes", {})
        return 200, {"supply": [{"supply_id": i, "cargoes": [{"cargo_id": c, "type": "BOX"} for c in cargoes[i]]}
                                for i in ids if i in cargoes]}

    def create_boxes(self, body, request):
        shape(body, ["supply_id", "cargoes"], "body")
        need(is_int(body["supply_id"]), "supply_id must be an integer")
        cargoes = body["cargoes"]
        need(isinstance(cargoes, list) and cargoes, "cargoes must be a non-empty list")
        for c in cargoes:
            shape(c, ["cargo_id"], "cargo")
            need(is_int(c["cargo_id"]), "cargo_id must be an integer")
        supply = str(body["supply_id"])
        need(supply in self.cat.get("boxLabels", {}), "supply not found: " + supply)
        with self.s.lock:
            operation = "op-%d-%s" % (len(self.s.operations) + 1, supply)
            self.s.operations[operation] = {"supply": supply, "polls": 0}
        return 200, {"operation_id": operation}

    def get_boxes(self, body, request):
        shape(body, ["operation_id"], "body")
        need(isinstance(body["operation_id"], str), "operation_id must be a string")
        with self.s.lock:
            op = self.s.operations.get(body["operation_id"])
            need(op is not None, "operation not found")
            op["polls"] += 1
            polls = op["polls"]
        pending = self.s.switch("boxesPending", 0)
        if pending < 0 or polls <= pending:
            return 200, {"status": "IN_PROGRESS", "result": {"file_url": ""}}
        name = "boxes-%s.pdf" % op["supply"]
        with self.s.lock:
            self.s.merged.setdefault(name, self.s.file(self.cat["boxLabels"][op["supply"]]))
        url = "https://127.0.0.1:%d/files/%s" % (request.port, name)
        status = self.s.switch("boxesStatus", "SUCCESS")
        if status == "FAILED" and not self.s.switch("boxesFileOnFailure"):
            url = ""
        return 200, {"status": status, "result": {"file_url": url}}


# --------------------------------------------------------------------------- Wildberries

class Wildberries:
    SECTIONS = {"wildberriesContent": ("content", False), "wildberriesMarketplace": ("marketplace", False),
                "wildberriesContentSandbox": ("content", True),
                "wildberriesMarketplaceSandbox": ("marketplace", True),
                "wildberriesCommon": ("common", False)}

    def __init__(self, session):
        self.s = session

    @property
    def cat(self):
        return self.s.catalogue.get("wildberries", {})

    def refuse(self, status, message):
        return status, {"title": "bad request" if status == 400 else "unauthorized", "detail": message,
                        "status": status}

    def handle(self, request):
        section, sandbox = self.SECTIONS[request.service]
        token = request.headers.get("authorization", "")
        need(token in self.cat.get("tokens", []), "unknown token", 401)
        test = token_payload(token).get("t") is True
        need(test == sandbox, "a %s token on a %s host" % ("test" if test else "working",
                                                            "sandbox" if sandbox else "working"), 401)
        if request.path == "/ping":
            need(request.method == "GET" and section in ("content", "marketplace"), "no ping here")
            return 200, {"TS": "2026-01-01T00:00:00Z", "Status": "OK"}
        route = {
            ("common", "GET", "/api/v1/seller-info"): self.seller,
            ("content", "POST", "/content/v2/get/cards/list"): self.cards,
            ("marketplace", "GET", "/api/v3/orders"): self.orders,
            ("marketplace", "POST", "/api/v3/orders/status"): self.statuses,
            ("marketplace", "POST", "/api/v3/orders/stickers"): self.stickers,
        }.get((section, request.method, request.path))
        need(route is not None, "no such method: %s %s on %s" % (request.method, request.path, section))
        if request.method == "POST":
            need(request.headers.get("content-type", "").startswith("application/json"), "the body must be JSON")
        else:
            need(request.body == b"", "a GET has no body")
        return route(request)

    def seller(self, request):
        need(request.query == "", "no query here")
        return 200, {"name": self.cat.get("sellerName", ""), "sid": "seller-1", "tradeMark": "Марка"}

    def all_cards(self):
        synthetic = self.s.synthetic.get("wbCards")
        if not synthetic:
            return self.cat.get("cards", [])
        key = ("wbCards", synthetic["count"], synthetic.get("skus", 1))
        if key not in self.s.page_cache:
            self.s.page_cache[key] = [{
                "nmID": 1000000 + i, "vendorCode": "WB-%d" % i, "brand": "Бренд", "title": "Карточка %d" % i,
                "characteristics": [{"id": 1, "name": "Цвет", "value": ["белый"]},
                                    {"id": 2, "name": "Состав", "value": ["хлопок", "лён"]}],
                "sizes": [{"techSize": "M", "skus": ["20%011d%d" % (i, k) for k in range(synthetic.get("skus", 1))]}],
                "updatedAt": "2026-01-01T00:00:%02d.%06dZ" % (i // 1000000 % 60, i % 1000000)}
                for i in range(synthetic["count"])]
        return self.s.page_cache[key]

    def cards(self, request):
        need(request.query == "", "no query here")
        body = request.json
        shape(body, ["settings"], "body")
        settings = body["settings"]
        shape(settings, ["sort", "cursor", "filter"], "settings")
        shape(settings["sort"], ["ascending"], "sort")
        need(settings["sort"]["ascending"] is True, "ascending must be true")
        shape(settings["filter"], ["withPhoto"], "filter")
        need(is_int(settings["filter"]["withPhoto"]) and settings["filter"]["withPhoto"] == -1, "withPhoto must be -1")
        cursor = settings["cursor"]
        cards = self.all_cards()
        if isinstance(cursor, Obj) and cursor.order == ["limit"]:
            start = 0
        else:
            shape(cursor, ["limit", "updatedAt", "nmID"], "cursor")
            need(isinstance(cursor["updatedAt"], str) and is_int(cursor["nmID"]), "updatedAt text and nmID integer")
            start = next((i + 1 for i, c in enumerate(cards)
                          if c.get("nmID") == cursor["nmID"] and c.get("updatedAt") == cursor["updatedAt"]), None)
            need(start is not None, "the cursor names no card")
        need(is_int(cursor["limit"]) and cursor["limit"] == 100, "limit must be 100")
        page = cards[start:start + 100]
        last = page[-1] if page else {}
        return 200, {"cards": page, "cursor": {"updatedAt": last.get("updatedAt", ""), "nmID": last.get("nmID", 0),
                                               "total": len(page)}}

    def orders(self, request):
        pairs = urllib.parse.parse_qsl(request.query, keep_blank_values=True)
        need([k for k, _ in pairs] == ["limit", "next", "dateFrom"], "the query must be limit, next, dateFrom")
        q = dict(pairs)
        need(q["limit"] == "1000", "limit must be 1000")
        need(re.fullmatch(r"\d+", q["next"]) and re.fullmatch(r"\d+", q["dateFrom"]), "next and dateFrom are integers")
        need(abs(int(q["dateFrom"]) - (time.time() - 30 * 86400)) < 86400, "dateFrom must be 30 days ago")
        nxt = int(q["next"])
        if self.s.switch("wbEndless"):
            return 200, {"orders": [{"id": 900000000 + nxt, "article": "E-%d" % nxt}], "next": nxt + 1}
        orders = self.cat.get("orders", [])
        size = self.s.switch("wbOrderPage", 1000)
        with self.s.lock:
            self.s.wb_nexts.append(nxt)
            first_next = len(self.s.wb_nexts) == 2 and self.s.switch("wbRepeatNext")
        start = 0 if nxt == 0 else self.s.redeem("wb-orders", nxt)
        page = orders[start:start + size]
        raw = [{k: v for k, v in o.items() if k != "supplierStatus"} for o in page]
        if first_next:
            return 200, {"orders": raw, "next": self.s.wb_nexts[1]}
        if not page:
            return 200, {"orders": [], "next": nxt}
        with self.s.lock:
            issued = 1000 + len(self.s.tokens) + 1
            self.s.tokens[("wb-orders", issued)] = start + len(page)
        return 200, {"orders": raw, "next": issued}

    def statuses(self, request):
        need(request.query == "", "no query here")
        body = request.json
        shape(body, ["orders"], "body")
        ids = body["orders"]
        need(isinstance(ids, list) and 1 <= len(ids) <= 1000 and all(is_int(i) for i in ids),
             "orders must be 1..1000 integers")
        by_id = {o["id"]: o for o in self.cat.get("orders", [])}
        return 200, {"orders": [{"id": i, "supplierStatus": by_id[i].get("supplierStatus", ""), "wbStatus": "waiting"}
                                for i in ids if i in by_id]}

    def stickers(self, request):
        pairs = urllib.parse.parse_qsl(request.query, keep_blank_values=True)
        need([k for k, _ in pairs] == ["type", "width", "height"], "the query must be type, width, height")
        q = dict(pairs)
        need(q["type"] == "png", "type must be png")
        need((q["width"], q["height"]) in (("58", "40"), ("40", "30")), "the size must be 58x40 or 40x30")
        body = request.json
        shape(body, ["orders"], "body")
        ids = body["orders"]
        need(isinstance(ids, list) and 1 <= len(ids) <= 100 and all(is_int(i) for i in ids),
             "orders must be 1..100 integers")
        files = self.cat.get("stickers", {})
        size = q["width"] + "x" + q["height"]
        out = []
        for i in ids:
            if str(i) in files:
                out.append({"orderId": i, "partA": "%07d" % i, "partB": "0001", "barcode": "*%d" % i,
                            "file": base64.b64encode(self.s.file(files[str(i)][size])).decode()})
        return 200, {"stickers": out}


# -------------------------------------------------------------------------- Yandex Market

class YandexMarket:
    DEFAULT_PAGES = {"campaigns": 2, "orders": 2, "offers": 3, "placements": 2, "cards": 2}

    def __init__(self, session):
        self.s = session

    @property
    def cat(self):
        return self.s.catalogue.get("yandex-market", {})

    def refuse(self, status, message):
        return status, {"status": "ERROR", "errors": [{"code": "BAD_REQUEST" if status == 400 else "UNAUTHORIZED",
                                                        "message": message}]}

    def page_size(self, listing):
        return self.s.switch("pageSizes", {}).get(listing, self.DEFAULT_PAGES[listing])

    def query(self, request, fixed, token_key):
        """The query's fixed members in order, then the page token when one is sent."""
        pairs = urllib.parse.parse_qsl(request.query, keep_blank_values=True)
        keys = [k for k, _ in pairs]
        need(keys in (list(fixed), list(fixed) + [token_key]),
             "the query must be %s" % ", ".join(list(fixed) + ["[" + token_key + "]"]))
        for k, v in fixed.items():
            need(dict(pairs)[k] == v, "%s must be %s" % (k, v))
        return dict(pairs).get(token_key)

    def page(self, listing, items, token, size):
        start = 0 if token is None else self.s.redeem(listing, token)
        page = items[start:start + size]
        end = start + len(page)
        paging = {"nextPageToken": self.s.issue(listing, end)} if end < len(items) else {}
        return page, paging

    def handle(self, request):
        need(request.headers.get("api-key") == self.cat.get("apiKey"), "Api-Key is invalid", 401)
        need("authorization" not in request.headers, "only Api-Key")
        path = request.path
        if request.method == "POST" and path == "/v2/auth/token":
            return self.token(request)
        if request.method == "GET" and path == "/v2/campaigns":
            return self.campaigns(request)
        m = re.fullmatch(r"/v1/businesses/([^/]+)/orders", path)
        if m and request.method == "POST":
            return self.orders(request, m.group(1))
        m = re.fullmatch(r"/v2/campaigns/([^/]+)/orders/([^/]+)/delivery/labels", path)
        if m and request.method == "GET":
            return self.label(request, m.group(1), m.group(2))
        m = re.fullmatch(r"/v2/businesses/([^/]+)/offer-mappings", path)
        if m and request.method == "POST":
            return self.offers(request, m.group(1))
        m = re.fullmatch(r"/v2/campaigns/([^/]+)/offers", path)
        if m and request.method == "POST":
            return self.placements(request, m.group(1))
        m = re.fullmatch(r"/v2/businesses/([^/]+)/offer-cards", path)
        if m and request.method == "POST":
            return self.cards(request, m.group(1))
        m = re.fullmatch(r"/v2/category/([^/]+)/parameters", path)
        if m and request.method == "POST":
            return self.parameters(request, m.group(1))
        raise Refused(400, "no such method: %s %s" % (request.method, path))

    def json_body(self, request, empty=True):
        need(request.headers.get("content-type", "").startswith("application/json"), "the body must be JSON")
        shape(request.json, [], "body")

    def token(self, request):
        need(request.query == "", "no query here")
        self.json_body(request)
        return 200, {"status": "OK", "result": {"apiKey": {"name": "токен", "authScopes": self.cat.get("scopes", [])}}}

    def campaigns(self, request):
        need(request.body == b"", "a GET has no body")
        token = self.query(request, {}, "pageToken")
        page, paging = self.page("campaigns", self.cat.get("campaigns", []), token, self.page_size("campaigns"))
        return 200, {"campaigns": page, "pager": {"total": len(self.cat.get("campaigns", []))}, "paging": paging}

    def business_of(self, campaign):
        for c in self.cat.get("campaigns", []):
            if str(c.get("id")) == str(campaign):
                return str((c.get("business") or {}).get("id", ""))
        return None

    def orders(self, request, business):
        token = self.query(request, {"limit": "50"}, "pageToken")
        need(request.headers.get("content-type", "").startswith("application/json"), "the body must be JSON")
        body = request.json
        shape(body, ["campaignIds", "statuses", "substatuses"], "body")
        ids = body["campaignIds"]
        need(isinstance(ids, list) and ids and all(is_int(i) for i in ids), "campaignIds must be integers")
        for i in ids:
            need(self.business_of(i) == business, "campaign %d is not of business %s" % (i, business))
        need(body["statuses"] == ["PROCESSING"] and body["substatuses"] == ["READY_TO_SHIP"],
             "statuses PROCESSING, substatuses READY_TO_SHIP")
        orders = [o for o in self.cat.get("orders", []) if o.get("campaignId") in ids and
                  o.get("status") == "PROCESSING" and o.get("substatus") == "READY_TO_SHIP"]
        page, paging = self.page("orders-" + business, orders, token, self.page_size("orders"))
        return 200, {"status": "OK", "result": {"orders": page, "paging": paging}}

    def label(self, request, campaign, order):
        need(request.body == b"", "a GET has no body")
        pairs = urllib.parse.parse_qsl(request.query, keep_blank_values=True)
        need(len(pairs) == 1 and pairs[0][0] == "format" and pairs[0][1] in ("A9_HORIZONTALLY", "A9", "A7"),
             "format must be A9_HORIZONTALLY, A9 or A7")
        name = self.cat.get("labels", {}).get(campaign + "/" + order)
        need(name is not None, "order not found", 404)
        return 200, Raw(self.s.file(name), "application/pdf")

    def all_offers(self, business):
        synthetic = self.s.synthetic.get("ymOffers")
        if not synthetic:
            return self.cat.get("offers", {}).get(business, [])
        key = ("ymOffers", business, synthetic["count"])
        if key not in self.s.page_cache:
            offers = []
            for i in range(synthetic["count"]):
                offer = {"offerId": "YM-%d" % i, "name": "Товар %d" % i, "vendor": "Бренд",
                         "manufacturerCountries": ["Россия"], "barcodes": ["47%011d" % i],
                         "description": "Описание товара %d" % i, "pictures": ["https://cdn.example/%d.jpg" % i]}
                if i % 2 == 0:
                    offer["params"] = [{"name": "Цвет", "value": "синий"}, {"name": "Размер", "value": "M"}]
                offers.append({"offer": offer, "mapping": {"marketCategoryId": 9000 + i % 5, "marketSku": 100 + i}})
            self.s.page_cache[key] = offers
        return self.s.page_cache[key]

    def all_cards(self, business):
        synthetic = self.s.synthetic.get("ymOffers")
        if not synthetic:
            return self.cat.get("cards", {}).get(business, [])
        key = ("ymCards", business, synthetic["count"])
        if key not in self.s.page_cache:
            self.s.page_cache[key] = [
                {"offerId": "YM-%d" % i, "mapping": {"marketCategoryId": 9000 + i % 5},
                 "parameterValues": [{"parameterId": 1, "value": "синий"}, {"parameterId": 2, "valueId": 21},
                                     {"parameterId": 3, "value": "250", "unitId": 31}]}
                for i in range(synthetic["count"]) if i % 2 == 1]
        return self.s.page_cache[key]

    def offers(self, request, business):
        token = self.query(request, {"limit": "100"}, "page_token")
        self.json_body(request)
        page, paging = self.page("offers-" + business, self.all_offers(business), token, self.page_size("offers"))
        return 200, {"status": "OK", "result": {"offerMappings": page, "paging": paging}}

    def placements(self, request, campaign):
        token = self.query(request, {"limit": "200"}, "pageToken")
        self.json_body(request)
        ids = self.cat.get("placements", {}).get(campaign, [])
        page, paging = self.page("placements-" + campaign, [{"offerId": i} for i in ids], token,
                                 self.page_size("placements"))
        return 200, {"status": "OK", "result": {"offers": page, "paging": paging}}

    def cards(self, request, business):
        token = self.query(request, {"limit": "200"}, "pageToken")
        self.json_body(request)
        page, paging = self.page("cards-" + business, self.all_cards(business), token, self.page_size("cards"))
        return 200, {"status": "OK", "result": {"offerCards": page, "paging": paging}}

    def parameters(self, request, category):
        pairs = urllib.parse.parse_qsl(request.query, keep_blank_values=True)
        need([k for k, _ in pairs] == ["businessId"], "the query must be businessId")
        need(request.body == b"", "a POST without content")
        if self.s.synthetic.get("ymOffers"):
            parameters = [{"id": 1, "name": "Цвет товара"}, {"id": 2, "name": "Материал",
                                                             "values": [{"id": 21, "value": "хлопок"}]},
                          {"id": 3, "name": "Вес", "unit": {"units": [{"id": 31, "name": "г"}]}}]
        else:
            parameters = self.cat.get("categories", {}).get(category)
            need(parameters is not None, "category not found", 404)
        return 200, {"status": "OK", "result": {"categoryId": int(category) if category.isdigit() else category,
                                                "parameters": parameters}}


# ------------------------------------------------------------------------------ serving

class Raw:
    def __init__(self, data, content_type):
        self.data = data
        self.content_type = content_type


class RawJson:
    def __init__(self, text):
        self.text = text


class Request:
    pass


class Handler(maker_server.Handler):
    server_version = "market-server"

    def record(self, body):
        return {}

    def answer(self):
        server = self.server
        body = self.read_body()
        url = urllib.parse.urlsplit(self.path)
        request = Request()
        request.service, request.port = server.service, server.server_address[1]
        request.method, request.path, request.query = self.command, url.path, url.query
        request.headers = {k.lower(): v for k, v in self.headers.items()}
        request.body = body
        entry = {"time": time.time(), "service": server.service, "host": self.headers.get("Host", ""),
                 "method": self.command, "path": url.path, "query": url.query, "headers": request.headers,
                 "length": len(body), "sha256": hashlib.sha256(body).hexdigest()}
        try:
            entry["body"] = body.decode("utf-8")
        except UnicodeDecodeError:
            pass
        request.json = None
        if body[:1] in (b"{", b"["):
            try:
                request.json = json.loads(body, object_pairs_hook=ordered)
                entry["json"] = json.loads(body)
            except ValueError:
                pass
        session = server.session
        session.refresh()
        route = session.route(server.service, self.command, url.path)
        if route is not None:
            entry["status"] = int(route.get("status", 302 if "redirect" in route else 200))
            entry["route"] = True
            server.log(entry)
            self.send_route(route, entry)
            return
        api = server.api
        try:
            if request.json is None and request.method == "POST" and body:
                raise Refused(400, "the body is not JSON")
            status, payload = api.handle(request)
        except Refused as refused:
            status, payload = api.refuse(refused.status, refused.message)
            entry["refused"] = refused.message
        except (KeyError, TypeError, ValueError, AttributeError) as e:
            status, payload = api.refuse(400, "malformed request: %s" % e)
            entry["refused"] = str(e)
        if isinstance(payload, Raw):
            data, content_type = payload.data, payload.content_type
        elif isinstance(payload, RawJson):
            data, content_type = payload.text.encode("utf-8"), "application/json"
        else:
            data, content_type = json.dumps(payload, ensure_ascii=False).encode("utf-8"), "application/json"
        entry["status"] = status
        entry["answer_length"] = len(data)
        server.log(entry)
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
        self.wfile.flush()

    do_GET = do_POST = do_PUT = do_HEAD = do_DELETE = answer


class Server(maker_server.Server):
    """One service host on a port of its own; `api` answers what `session` does not route
    (honest_server.py serves its hosts the same way)."""

    def __init__(self, folder, service, session, api, context, log_lock):
        self.service = service
        self.session = session
        self.api = api
        self.folder = folder
        self.context = context
        self.log_lock = log_lock
        self.log_path = os.path.join(folder, "requests.jsonl")
        import http.server
        http.server.ThreadingHTTPServer.__init__(self, ("127.0.0.1", 0), Handler)

    def get_request(self):
        # Headers and body leave as separate writes: without this, each answer would wait
        # for the client's delayed acknowledgement.
        connection, address = self.socket.accept()
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        return connection, address


def write_atomic(path, text):
    with open(path + ".part", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(path + ".part", path)


def main():
    import argparse
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--dir", required=True)
    parser.add_argument("--catalogue", required=True)
    parser.add_argument("--lifetime", type=float, default=3600)
    args = parser.parse_args()

    folder = os.path.abspath(args.dir)
    os.makedirs(folder, exist_ok=True)
    with open(HOSTS_FILE, encoding="utf-8") as f:
        shipped = json.load(f)
    names = sorted({urllib.parse.urlsplit(v).hostname for k, v in shipped.items()
                    if k not in ("trust", "signingTools") and v})
    maker_server.make_ca(folder)
    maker_server.make_leaf(folder, folder, names)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(folder, "leaf.pem"), os.path.join(folder, "leaf.key"))

    session = Session(folder, args.catalogue)
    apis = {"ozon": Ozon(session), "yandexMarket": YandexMarket(session)}
    wildberries = Wildberries(session)
    log_lock = threading.Lock()
    servers = {}
    for service in SERVICES:
        servers[service] = Server(folder, service, session, apis.get(service, wildberries), context, log_lock)

    hosts = {k: (v if k == "signingTools" else "") for k, v in shipped.items()}
    ports = {}
    for service, server in servers.items():
        port = server.server_address[1]
        hosts[service] = "https://127.0.0.1:%d" % port
        ports[service] = {"host": urllib.parse.urlsplit(shipped[service]).hostname, "port": port}
    hosts["trust"] = "ca.pem"
    write_atomic(os.path.join(folder, "hosts.json"), json.dumps(hosts, indent=2))
    write_atomic(os.path.join(folder, "ports.json"), json.dumps(ports, indent=2))
    write_atomic(os.path.join(folder, "port"), str(servers["ozon"].server_address[1]))

    serve(servers.values(), args.lifetime)


def serve(servers, lifetime):
    """Serves until SIGTERM, the parent's end or `lifetime` seconds."""
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    threads = [threading.Thread(target=s.serve_forever, kwargs={"poll_interval": 0.1}, daemon=True)
               for s in servers]
    for t in threads:
        t.start()
    parent, deadline = os.getppid(), time.monotonic() + lifetime
    while not stop.is_set() and os.getppid() == parent and time.monotonic() < deadline:
        stop.wait(0.5)
    for s in servers:
        s.shutdown()
        s.server_close()


if __name__ == "__main__":
    sys.exit(main())
