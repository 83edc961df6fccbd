#!/usr/bin/env python3
"""A call-listener client on 127.0.0.1: call records packed with struct in
the wire layout (name, 1,024 doubles or 16 string slots, int count).

Usage: listener_client.py PORT. The listener must be in its configuration
phase: the first record is a string record. Exits 0 when every record was
sent.
"""
import socket
import struct
import sys
import time

NUMERIC = '=100s1024di'
STRINGS = '=100s' + '512s' * 16 + 'i'
assert struct.calcsize(NUMERIC) == 8296
assert struct.calcsize(STRINGS) == 8296


def numeric(name, values):
    args = list(values) + [0.0] * (1024 - len(values))
    return struct.pack(NUMERIC, name.encode(), *args, len(values))


def strings(name, texts):
    slots = [t.encode() for t in texts] + [b''] * (16 - len(texts))
    return struct.pack(STRINGS, name.encode(), *slots, len(texts))


def connect(port):
    # The listener may not be listening yet; five seconds at most.
    for _ in range(500):
        try:
            return socket.create_connection(('127.0.0.1', port), timeout=10)
        except OSError:
            time.sleep(0.01)
    raise SystemExit('no listener on port %d' % port)


def main():
    port = int(sys.argv[1])
    with connect(port) as s:
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        s.sendall(strings('set_option', ['print = 5']))
        record = numeric('cpsmidi', [69.0])
        for piece in (record[:100], record[100:5000], record[5000:]):
            s.sendall(piece)
            time.sleep(0.02)
        s.sendall(numeric('no_such_call', [1.0]))
        s.sendall(numeric('MAXBANG', [0.2]))
        s.sendall(numeric('Sonovar_off', []))
        try:
            s.sendall(numeric('cpsmidi', [70.0]))
        except OSError:
            pass  # the listener may already have closed the connection
    return 0


if __name__ == '__main__':
    sys.exit(main())
