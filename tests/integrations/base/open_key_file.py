#!/usr/bin/python3
"""Opens a sealed connection key file with the device key, independently of the program,
and prints its plain bytes.

    open_key_file.py <profile folder> <file name in device-secrets>
"""
import os
import sys

from cryptography.hazmat.primitives.ciphers.aead import AESGCM

MAGIC = b"QXHC-AES1\n"


def main():
    folder = os.path.join(sys.argv[1], "device-secrets")
    key = open(os.path.join(folder, "honest-codes.key"), "rb").read()
    data = open(os.path.join(folder, sys.argv[2]), "rb").read()
    if not data.startswith(MAGIC):
        raise SystemExit("not sealed")
    nonce, tag = data[10:22], data[22:38]
    sys.stdout.write(AESGCM(key).decrypt(nonce, data[38:] + tag, MAGIC).decode("utf-8"))


if __name__ == "__main__":
    main()
