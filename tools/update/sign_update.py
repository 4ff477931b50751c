#!/usr/bin/env python3
"""Makes and signs a classification update for the update server.

    sign_update.py --key PRIVATE.pem --out DIR FILE...
        Copies nothing: writes DIR/updates.set, one line "NAME,sha256=HEX,SIZE"
        per FILE, and DIR/updates.sig, its signature. Put both on the server
        beside the files.
    sign_update.py --key PRIVATE.pem --sign LIST
        Signs an existing list as it is: writes updates.sig beside it.

The signature is ECDSA P-256 with SHA-256 over the list's exact bytes, in DER,
as `openssl dgst -sha256 -sign` writes it; the program checks it against the
public key it was built with. --check PUBLIC.pem verifies the result against
that key (packaging/update-key.pub.pem for a release), so a list signed with
the wrong key never leaves the maker's machine.

Only Debian's python3 and openssl are needed.
"""
import argparse
import hashlib
import os
import subprocess
import sys
import tempfile

MAX_FILE = 64 << 20
LIBRARY = "stopapi4.dll"
DEVICES = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"} | {
    f"{kind}{n}" for kind in ("COM", "LPT") for n in range(10)}


def why_not(name):
    """Why the program would refuse this file name, or None."""
    if not name or name in (".", "..") or ".." in name:
        return "not a plain file name"
    if any(ord(c) < 32 or c in '\\/:*?"<>|' for c in name) or name[-1] in ". ":
        return "not a plain file name"
    if name.split(".")[0].upper() in DEVICES:
        return "a device name"
    extension = os.path.splitext(name)[1].upper()
    if extension not in (".AVB", ".TXT", ".DLL"):
        return "not a .AVB, .TXT or StopAPI4.dll file"
    if extension == ".DLL" and name.lower() != LIBRARY:
        return "the only library an update may carry is StopAPI4.dll"
    return None


def openssl(*args):
    result = subprocess.run(["openssl", *args], capture_output=True)
    if result.returncode != 0:
        sys.exit("sign_update: openssl " + " ".join(args[:2]) + " failed: " +
                 result.stderr.decode(errors="replace").strip())
    return result.stdout


def sign(key, list_path, check):
    signature = os.path.join(os.path.dirname(os.path.abspath(list_path)), "updates.sig")
    openssl("dgst", "-sha256", "-sign", key, "-out", signature, list_path)
    with tempfile.TemporaryDirectory() as work:
        public = check
        if public is None:
            public = os.path.join(work, "public.pem")
            openssl("ec", "-in", key, "-pubout", "-out", public)
        # The program takes P-256 keys only.
        text = openssl("pkey", "-pubin", "-in", public, "-noout", "-text").decode()
        if "prime256v1" not in text and "P-256" not in text:
            sys.exit(f"sign_update: {public} is not a P-256 key")
        verified = subprocess.run(["openssl", "dgst", "-sha256", "-verify", public, "-signature",
                                   signature, list_path], capture_output=True)
        if verified.returncode != 0:
            os.remove(signature)
            sys.exit(f"sign_update: the signature does not verify against {public}: "
                     "wrong key? (updates.sig removed)")
    return signature


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--key", required=True, help="the maker's private key (PEM)")
    parser.add_argument("--out", help="folder for updates.set and updates.sig")
    parser.add_argument("--sign", metavar="LIST", help="sign this list as it is")
    parser.add_argument("--check", metavar="PUBLIC", help="verify against this public key")
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()

    if args.sign:
        if args.out or args.files:
            parser.error("--sign takes no --out and no files")
        print(sign(args.key, args.sign, args.check))
        return
    if not args.out or not args.files:
        parser.error("give --out DIR and the files, or --sign LIST")
    lines = []
    for path in args.files:
        name = os.path.basename(path)
        problem = why_not(name)
        if problem:
            sys.exit(f"sign_update: {name}: {problem}")
        with open(path, "rb") as f:
            data = f.read()
        if not data or len(data) > MAX_FILE:
            sys.exit(f"sign_update: {name}: empty or larger than 64 MiB")
        lines.append(f"{name},sha256={hashlib.sha256(data).hexdigest()},{len(data)}\r\n")
    os.makedirs(args.out, exist_ok=True)
    list_path = os.path.join(args.out, "updates.set")
    with open(list_path, "w", newline="") as f:
        f.write("".join(lines))
    print(list_path)
    print(sign(args.key, list_path, args.check))


if __name__ == "__main__":
    main()
