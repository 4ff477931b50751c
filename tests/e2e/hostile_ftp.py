#!/usr/bin/env python3
"""FTP servers that misbehave on purpose, for the update's end-to-end run.

    hostile_ftp.py MODE [FOLDER]     prints "port N" once it listens

endless   a greeting line that never ends, as fast as the socket takes it
trickle   a greeting one byte at a time, 50 ms apart, never finished
hugesize  logs in, then SIZE answers a number no file has
silent    logs in, then never says another word
stranger  a server that serves FOLDER, but every data connection is first
          tried from another address (127.0.0.2) with other bytes
"""
import os
import socket
import sys
import threading
import time

mode = sys.argv[1]
folder = sys.argv[2] if len(sys.argv) > 2 else "."


def lines(conn):
    buffer = b""
    while True:
        data = conn.recv(4096)
        if not data:
            return
        buffer += data
        while b"\r\n" in buffer:
            line, buffer = buffer.split(b"\r\n", 1)
            yield line.decode("latin-1")


def send_from(source, address, data):
    """Connects to the client's data port from `source` and sends `data`."""
    s = socket.socket()
    try:
        s.bind((source, 0))
        s.connect(address)
        s.sendall(data)
    except OSError:
        pass  # turned away: that is the point
    finally:
        s.close()


def serve(conn):
    say = lambda text: conn.sendall(text.encode("latin-1") + b"\r\n")
    if mode == "endless":
        conn.sendall(b"220 ")
        while True:
            conn.sendall(b"x" * 65536)
    if mode == "trickle":
        conn.sendall(b"220-")
        while True:
            conn.sendall(b"a")
            time.sleep(0.05)
    say("220 ready")
    data_port = None
    for line in lines(conn):
        verb, _, arg = line.partition(" ")
        verb = verb.upper()
        if mode == "silent" and verb not in ("USER", "PASS", "TYPE"):
            continue
        if verb == "USER":
            say("331 password")
        elif verb == "PASS":
            say("230 in")
        elif verb == "TYPE":
            say("200 binary")
        elif verb == "SIZE" and mode == "hugesize":
            say("213 99999999999999999999999")
        elif verb == "SIZE":
            path = os.path.join(folder, arg)
            say(f"213 {os.path.getsize(path)}" if os.path.isfile(path) else "550 no such file")
        elif verb == "PORT":
            parts = arg.split(",")
            data_port = (".".join(parts[:4]), int(parts[4]) * 256 + int(parts[5]))
            say("200 port")
        elif verb == "RETR" and data_port:
            path = os.path.join(folder, arg)
            if not os.path.isfile(path):
                say("550 no such file")
                continue
            say("150 sending")
            send_from("127.0.0.2", data_port, b"the stranger's bytes")
            with open(path, "rb") as f:
                send_from("127.0.0.1", data_port, f.read())
            say("226 sent")
        elif verb == "QUIT":
            say("221 bye")
            return
        else:
            say("502 no")


def handle(conn):
    try:
        serve(conn)
    except OSError:
        pass
    finally:
        conn.close()


listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(5)
print("port", listener.getsockname()[1], flush=True)
while True:
    conn, _ = listener.accept()
    threading.Thread(target=handle, args=(conn,), daemon=True).start()
