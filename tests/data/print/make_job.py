#!/usr/bin/env python3
"""Writes a plain print job file as an interrupted run of an earlier version left it.

The job's document is the given label; every counter of it starts at its own "start"
unless --first names another number. Coded jobs are sealed and are written by the C++
test support instead.
"""
import argparse
import json
import sys


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--label", required=True)
    p.add_argument("--queue", required=True)
    p.add_argument("--total", type=int, required=True)
    p.add_argument("--sent", type=int, default=0)
    p.add_argument("--in-flight", help="first-last, 1-based")
    p.add_argument("--first", action="append", default=[], help="counter id=number")
    p.add_argument("--reserved", action="store_true",
                   help="the run had reserved the numbers of all its labels")
    p.add_argument("--id", default="a1")
    p.add_argument("--title", default="")
    p.add_argument("--state", default="stopped")
    p.add_argument("--created", default="2025-12-28T10:00:00.0000000+03:00")
    a = p.parse_args()

    with open(a.label, encoding="utf-8") as f:
        document = json.load(f)
    first = {}
    for v in document.get("variables", []):
        if isinstance(v, dict) and v.get("kind") == "counter":
            first[v["id"]] = int(v.get("start", 0))
    for entry in a.first:
        key, _, number = entry.partition("=")
        first[key] = int(number)
    flight_first = flight_last = None
    if a.in_flight:
        lo, _, hi = a.in_flight.partition("-")
        flight_first, flight_last = int(lo), int(hi)
    job = {
        "version": 1,
        "id": a.id,
        "title": a.title,
        "created": a.created,
        "queue": a.queue,
        "total": a.total,
        "sent": a.sent,
        "inFlightFirst": flight_first,
        "inFlightLast": flight_last,
        "state": a.state,
        "firstNumbers": first,
        "reserved": a.reserved,
        "codesRemoved": False,
        "document": document,
        "codes": {},
    }
    json.dump(job, sys.stdout, ensure_ascii=False, indent=1)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
