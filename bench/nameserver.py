#!/usr/bin/python3
"""A name server for bench/run's private namespace: answers every A question with 127.0.0.9
(every other type with no answer) after a fixed delay, each question on its own timer, as a
name server across a network would. Usage: nameserver.py ADDRESS DELAY_MS READY_FILE"""
import socket
import struct
import sys
import threading

address, delay = sys.argv[1], int(sys.argv[2]) / 1000.0
if not address.startswith("127."):
    sys.exit("nameserver.py serves on a loopback address only")
sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sock.bind((address, 53))
open(sys.argv[3], "w").close()


def answer(query, peer):
    ident, _flags, qdcount = struct.unpack("!HHH", query[:6])
    if qdcount != 1:
        return
    end = 12
    while end < len(query) and query[end] != 0:
        end += 1 + query[end]
    question = query[12:end + 5]
    qtype = struct.unpack("!H", question[-4:-2])[0]
    records = b""
    if qtype == 1:
        records = struct.pack("!HHHIH", 0xC00C, 1, 1, 0, 4) + socket.inet_aton("127.0.0.9")
    header = struct.pack("!HHHHHH", ident, 0x8180, 1, 1 if records else 0, 0, 0)
    sock.sendto(header + question + records, peer)


while True:
    query, peer = sock.recvfrom(512)
    if len(query) > 12:
        threading.Timer(delay, answer, (query, peer)).start()
