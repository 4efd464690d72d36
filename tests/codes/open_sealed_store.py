#!/usr/bin/env python3
"""Opens a sealed code store with the device key, independently of the program, and
prints a summary as JSON: entries, entries with a job, distinct jobs, repeated keys.

    open_sealed_store.py <profile folder> [file name]
"""
import json
import os
import sys

from cryptography.hazmat.primitives.ciphers.aead import AESGCM

MAGIC = b"QXHC-AES1\n"


def open_sealed(path, key):
    data = open(path, "rb").read()
    if not data.startswith(MAGIC):
        raise SystemExit("not sealed: " + path)
    nonce = data[10:22]
    tag = data[22:38]
    return AESGCM(key).decrypt(nonce, data[38:] + tag, MAGIC)


def refuse_duplicates(pairs):
    seen = set()
    for k, _ in pairs:
        if k in seen:
            raise SystemExit("duplicate key: " + k)
        seen.add(k)
    return dict(pairs)


def main():
    profile = sys.argv[1]
    name = sys.argv[2] if len(sys.argv) > 2 else "honest-codes.json"
    key = open(os.path.join(profile, "device-secrets", "honest-codes.key"), "rb").read()
    store = json.loads(open_sealed(os.path.join(profile, name), key),
                       object_pairs_hook=refuse_duplicates)
    entries = 0
    jobs = []
    keys = []
    states = {}
    for product in store["products"]:
        for k, entry in product["codes"].items():
            entries += 1
            keys.append(k)
            states[entry["state"]] = states.get(entry["state"], 0) + 1
            if "job" in entry:
                jobs.append(entry["job"])
    print(json.dumps({
        "version": store["version"],
        "entries": entries,
        "withJob": len(jobs),
        "jobs": len(set(jobs)),
        "repeatedKeys": len(keys) - len(set(keys)),
        "states": states,
        "journal": len(store["journal"]),
        "reprint": len(store.get("reprint", [])),
        "pendingPrints": len(store.get("pendingPrints", [])),
    }, sort_keys=True))


if __name__ == "__main__":
    main()
