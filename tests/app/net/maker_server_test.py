#!/usr/bin/python3
"""Checks the scripted test server itself: every kind of answer the network tests script,
the request log and the multipart parse, over TLS verified against the run's CA, plus a
server whose leaf comes from another CA and one on plain HTTP."""
import hashlib
import http.client
import json
import os
import shutil
import ssl
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))


class Running:
    def __init__(self, folder, *extra):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        self.process = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(HERE, "maker_server.py"), "--dir", folder, *extra])
        port_file = os.path.join(folder, "port")
        for _ in range(300):
            if os.path.exists(port_file):
                break
            time.sleep(0.05)
        with open(port_file) as f:
            self.port = int(f.read())

    def routes(self, table):
        path = os.path.join(self.folder, "routes.json")
        with open(path + ".part", "w") as f:
            json.dump(table, f)
        os.replace(path + ".part", path)

    def log(self):
        path = os.path.join(self.folder, "requests.jsonl")
        if not os.path.exists(path):
            return []
        with open(path, encoding="utf-8") as f:
            return [json.loads(line) for line in f]

    def stop(self):
        self.process.terminate()
        self.process.wait(10)


class MakerServerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="maker-server-")
        cls.server = Running(os.path.join(cls.root, "main"))
        cls.context = ssl.create_default_context(cafile=os.path.join(cls.server.folder, "ca.pem"))

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        shutil.rmtree(cls.root, ignore_errors=True)

    def connect(self, timeout=10):
        return http.client.HTTPSConnection("127.0.0.1", self.server.port, context=self.context,
                                           timeout=timeout)

    def fetch(self, method, path, body=None, headers=None, timeout=10):
        c = self.connect(timeout)
        c.request(method, path, body=body, headers=headers or {})
        try:
            r = c.getresponse()
            return r, r.read()
        finally:
            c.close()

    def test_answers_of_the_table(self):
        big = os.path.join(self.server.folder, "big.bin")
        with open(big, "wb") as f:
            f.write(b"z" * 300 * 1024)
        self.server.routes({"routes": [
            {"path": "/api/v1/support/reports", "method": "POST", "json": {"id": "{id}"}},
            {"path": "/other", "json": {"id": "not-yours", "received": "true"}},
            {"path": "/text", "status": 413, "text": "too large", "headers": {"X-A": "1"}},
            {"path": "/big", "file": "big.bin"},
            {"path": "/fill", "fill": "a,b\n", "size": 1000003},
            {"path": "/chunked", "fill": "q", "size": 70000, "chunked": True},
            {"prefix": "/r/", "redirect": "https://127.0.0.1:{port}/text"},
            {"path": "/once", "times": 1, "status": 500},
            {"path": "/once", "status": 200, "text": "second"},
        ]})
        cases = [
            ("POST", "/api/v1/support/reports", json.dumps({"id": "abc"}), 200, b'{"id": "abc"}'),
            ("GET", "/other", None, 200, b'{"id": "not-yours", "received": "true"}'),
            ("GET", "/text", None, 413, b"too large"),
            ("GET", "/big", None, 200, b"z" * 300 * 1024),
            ("GET", "/fill?x=1", None, 200, (b"a,b\n" * 250001)[:1000003]),
            ("GET", "/chunked", None, 200, b"q" * 70000),
            ("GET", "/once", None, 500, b""),
            ("GET", "/once", None, 200, b"second"),
            ("GET", "/nothing", None, 404, b"no route"),
        ]
        for method, path, body, status, expected in cases:
            with self.subTest(path=path):
                r, data = self.fetch(method, path, body)
                self.assertEqual(r.status, status)
                self.assertEqual(data, expected)
        r, _ = self.fetch("GET", "/r/x")
        self.assertEqual(r.status, 302)
        self.assertEqual(r.getheader("Location"), "https://127.0.0.1:%d/text" % self.server.port)
        entry = [e for e in self.server.log() if e.get("path") == "/fill"][-1]
        self.assertEqual(entry["query"], "x=1")
        posted = [e for e in self.server.log() if e.get("method") == "POST"][-1]
        self.assertEqual(posted["json"], {"id": "abc"})
        self.assertEqual(posted["sha256"], hashlib.sha256(b'{"id": "abc"}').hexdigest())

    def test_broken_answers(self):
        self.server.routes({"routes": [
            {"path": "/drop", "drop": True},
            {"path": "/short", "text": "12345", "content_length": 10},
            {"path": "/cut", "fill": "x", "size": 100000, "drop_after": 1000},
            {"path": "/stall", "text": "late", "stall": 3},
            {"path": "/open", "fill": "y", "size": 200000, "no_length": True},
        ]})
        for path in ["/drop", "/short", "/cut"]:
            with self.subTest(path=path):
                with self.assertRaises((http.client.HTTPException, ConnectionError)):
                    self.fetch("GET", path)
        with self.assertRaises(TimeoutError):
            self.fetch("GET", "/stall", timeout=0.5)
        r, data = self.fetch("GET", "/open")
        self.assertIsNone(r.getheader("Content-Length"))
        self.assertEqual(data, b"y" * 200000)

    def test_multipart_parts_are_logged(self):
        self.server.routes({"routes": [{"prefix": "/api/", "json": {"id": "{id}"}}]})
        boundary = "----b"
        file_bytes = b"%PDF-1.4\x00\xff binary"
        body = (
            "--{0}\r\nContent-Disposition: form-data; name=\"id\"\r\n\r\nf-1\r\n"
            "--{0}\r\nContent-Disposition: form-data; name=\"text\"\r\n\r\nПривет\r\n"
            "--{0}\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a%22b%0Ac.pdf\""
            "\r\nContent-Type: application/pdf\r\n\r\n").format(boundary).encode("utf-8")
        body += file_bytes + ("\r\n--%s--\r\n" % boundary).encode()
        r, data = self.fetch("POST", "/api/v1/feedback", body,
                             {"Content-Type": "multipart/form-data; boundary=" + boundary})
        self.assertEqual(json.loads(data), {"id": "f-1"})
        parts = self.server.log()[-1]["parts"]
        self.assertEqual([p["name"] for p in parts], ["id", "text", "file"])
        self.assertEqual(parts[1]["text"], "Привет")
        self.assertEqual(parts[2]["filename_decoded"], 'a"b\nc.pdf')
        self.assertEqual(parts[2]["content_type"], "application/pdf")
        self.assertEqual(parts[2]["sha256"], hashlib.sha256(file_bytes).hexdigest())

    def test_other_ca_and_plain_servers(self):
        other = Running(os.path.join(self.root, "other"))
        plain = Running(os.path.join(self.root, "plain"), "--plain")
        same_ca = Running(os.path.join(self.root, "same"), "--ca-from", self.server.folder)
        try:
            c = http.client.HTTPSConnection("127.0.0.1", other.port, context=self.context,
                                            timeout=5)
            with self.assertRaises(ssl.SSLCertVerificationError):
                c.request("GET", "/")
            c.close()
            deadline = time.time() + 5
            while not other.log() and time.time() < deadline:
                time.sleep(0.05)
            self.assertEqual([e.get("event") for e in other.log()], ["tls-failed"])

            c = http.client.HTTPConnection("127.0.0.1", plain.port, timeout=5)
            c.request("GET", "/x")
            self.assertEqual(c.getresponse().status, 404)
            c.close()
            self.assertEqual(plain.log()[0]["path"], "/x")

            c = http.client.HTTPSConnection("127.0.0.1", same_ca.port, context=self.context,
                                            timeout=5)
            c.request("GET", "/y")
            self.assertEqual(c.getresponse().status, 404)
            c.close()
        finally:
            for s in (other, plain, same_ca):
                s.stop()


if __name__ == "__main__":
    unittest.main(verbosity=2)
