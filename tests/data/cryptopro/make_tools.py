#!/usr/bin/python3
"""Stand-ins of the signing provider's command-line tools in a folder of their own.

    make_tools.py --dir DIR [--owner NAME] [--inn INN]

DIR gets "certmgr" and "csptest" (links to the stand-ins beside this script) and their
state: a signing CA of this run (signing-ca.pem), a signer certificate it issued with its
key (signer.pem, signer.key: made here, never kept in the repository), the listing
"certmgr -list -store uMy" prints (listing.txt: the signer's certificate with its owner, its
SHA-1 thumbprint in upper case and a private key), the thumbprint in lower case
(thumbprint), an empty control file (control.json) and the call log (calls.jsonl).

control.json picks a mode per tool: {"certmgr": MODE, "csptest": MODE}
    "fail"      exit 1 printing "ErrorCode: 0x8010006b"
    "expired"   exit 1 printing "License is expired"
    "nosig"     exit 0 without a signature file
    "bigsig"    exit 0 with a signature file of 1 MiB + 1 byte
    "hang"      fork a child that sleeps, then sleep (a tool waiting for its PIN)
    "flood"     print 50 MB before doing its work
Every call is one JSON line in calls.jsonl: {"tool", "args", "pid", "pgid"}.
"""
import argparse
import datetime
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def make(folder, owner="ООО Ромашка", inn="7707083893"):
    folder = os.path.abspath(folder)
    os.makedirs(folder, exist_ok=True)
    for tool in ("certmgr", "csptest"):
        link = os.path.join(folder, tool)
        if not os.path.lexists(link):
            os.symlink(os.path.join(HERE, tool), link)
    ca_key, ca = os.path.join(folder, "signing-ca.key"), os.path.join(folder, "signing-ca.pem")
    key, cert = os.path.join(folder, "signer.key"), os.path.join(folder, "signer.pem")
    if not os.path.exists(cert):
        run("openssl", "req", "-x509", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
            "-nodes", "-keyout", ca_key, "-out", ca, "-days", "30", "-subj", "/CN=Test Signing CA",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
        run("openssl", "req", "-x509", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
            "-nodes", "-keyout", key, "-out", cert, "-days", "30", "-utf8", "-subj", "/CN=" + owner,
            "-CA", ca, "-CAkey", ca_key, "-addext", "basicConstraints=critical,CA:FALSE",
            "-addext", "keyUsage=critical,digitalSignature,nonRepudiation")
    thumbprint = run("openssl", "x509", "-in", cert, "-noout", "-fingerprint", "-sha1").strip()
    thumbprint = thumbprint.split("=", 1)[1].replace(":", "").lower()
    end = run("openssl", "x509", "-in", cert, "-noout", "-enddate").strip().split("=", 1)[1]
    not_after = datetime.datetime.strptime(end, "%b %d %H:%M:%S %Y %Z")
    listing = (
        "Certmgr 1.1 (c) \"Crypto-Pro\",  2007-2024.\n"
        "Program for managing certificates, CRLs and stores.\n"
        "\n"
        "=============================================================================\n"
        "1-------\n"
        "Issuer              : CN=Test Signing CA\n"
        "Subject             : INNLE=%s, CN=\"%s\", C=RU\n"
        "Serial              : 0x0123456789\n"
        "SHA1 Thumbprint     : %s\n"
        "Not valid before    : 01/01/2024 00:00:00 UTC\n"
        "Not valid after     : %s UTC\n"
        "PrivateKey Link     : Yes\n"
        "Container           : HDIMAGE\\\\test.000\\\\0001\n"
        "=============================================================================\n"
        "\n"
        "[ErrorCode: 0x00000000]\n") % (inn, owner, thumbprint.upper(), not_after.strftime("%d/%m/%Y %H:%M:%S"))
    with open(os.path.join(folder, "listing.txt"), "w", encoding="utf-8") as f:
        f.write(listing)
    with open(os.path.join(folder, "thumbprint"), "w") as f:
        f.write(thumbprint)
    with open(os.path.join(folder, "control.json"), "w") as f:
        f.write("{}")
    return thumbprint


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--dir", required=True)
    parser.add_argument("--owner", default="ООО Ромашка")
    parser.add_argument("--inn", default="7707083893")
    args = parser.parse_args()
    print(make(args.dir, args.owner, args.inn))


if __name__ == "__main__":
    sys.exit(main())
