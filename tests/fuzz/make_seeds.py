#!/usr/bin/env python3
"""Writes the fuzzers' seed corpora: real exchanges with the host, framed as the browser frames
them, and texts for the conversions and the chunking. Run it from anywhere; it rewrites
corpus/<fuzzer>/ beside it. Regression inputs from findings live in the same directories under
names that start with "finding-" and are left alone."""

import json
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def frame(text):
    data = text.encode("utf-8") if isinstance(text, str) else text
    return struct.pack("<I", len(data)) + data


def msg(**members):
    return json.dumps(members, separators=(",", ":"))


HANDSHAKE = msg(type=0, version="120.0.6099.109", userAgent="Mozilla/5.0 (X11; Linux x86_64)",
                environment={"lang": "en"})
CREATE = msg(type=4, create="ComputerInfoCollector", query_id=1)
LIST = msg(type=2, cls_id=0, method="getNetworkAdapters", params=[], query_id=2)
QUIT = msg(type=12)


def get(cls_id, prop, query_id, **extra):
    return msg(type=8, cls_id=cls_id, property=prop, query_id=query_id, **extra)


REQUEST_PATH = {
    "typical_exchange": [HANDSHAKE, CREATE, LIST, get(1, "MACAddress", 3), get(1, "IPAddress", 4),
                         msg(type=10, destroy=1), msg(type=10, destroy=0), QUIT],
    "page_without_quit": [HANDSHAKE, CREATE, LIST, get(1, "AdapterName", 3)],
    "permission_handshakes": [
        msg(type=0, environment={"methodPermissionRequests": True, "lang": "en"}),
        msg(type=0, environment={"lang": "de"}),
        CREATE,
        msg(type=2, cls_id=0, method="getNetworkAdapters", params=[], query_id=5,
            context={"methodPermissionRequests": True}),
        msg(type=0, environment={"methodPermissionRequests": "false"}),
        msg(type=0, environment={"methodPermissionRequests": 0}),
        msg(type=0, environment=[1, 2]),
        msg(type=0)],
    "property_requests": [
        CREATE, LIST, get(1, "AdapterName", 3), get(1, "CurrentAdapter", 4),
        get(1, "NoSuchProperty", 5), get(0, "AdapterName", 6), get(99, "MACAddress", 7),
        msg(type=6, cls_id=1, property="MACAddress", value="00:11:22:33:44:55", query_id=8),
        msg(type=6, cls_id=1, property="MACAddress", value=None, query_id=9),
        msg(type=6, cls_id=1, property="Unknown", query_id=10),
        msg(type=8, cls_id=1, query_id=11), msg(type=8, cls_id=1, property="", query_id=12),
        msg(type=8, cls_id=1, property=7, query_id=13), get(1, "IPAddress", "q", extra=[1, {}])],
    "method_calls": [
        CREATE,
        msg(type=2, cls_id=0, method="getNetworkAdapters", query_id=2),
        msg(type=2, cls_id=0, method=5, params=[], query_id=3),
        msg(type=2, cls_id=0, method="", params=[], query_id=4),
        msg(type=2, cls_id=0, method=None, params=[], query_id=5),
        msg(type=2, cls_id=0, method="noSuchMethod", params=[], query_id=6),
        msg(type=2, cls_id=0, method="getNetworkAdapters", params=None, query_id=7.9),
        msg(type=2, cls_id=0, method="getNetworkAdapters", params=[1, "a", None], query_id=True,
            properties={"x": 1}, extra="back"),
        msg(type=2, method="getNetworkAdapters", params=[], query_id=-1),
        msg(type=2, cls_id=0, method="getNetworkAdapters", params=[], query_id=1e10),
        msg(type=2, cls_id=0, method="getNetworkAdapters", params={}, query_id="s")],
    "type_and_id_forms": [
        '{"type":2.7,"cls_id":0,"method":"getNetworkAdapters","params":[]}',
        '{"type":false}', '{"type":true}', '{"type":"0"}', '{"type":-1}', '{"type":13}',
        '{"type":4294967296}', '{"type":4,"create":"computerinfocollector"}', '{"type":4}',
        '{"type":4,"create":true}', '{"type":4,"create":5}',
        '{"type":4,"create":"ComputerInfoCollector","query_id":"text"}',
        '{"type":8,"cls_id":-1,"property":"AdapterName"}',
        '{"type":8,"cls_id":4294967295.5,"property":"AdapterName"}',
        '{"type":8,"cls_id":true,"property":"AdapterName"}',
        '{"type":8,"cls_id":null,"property":"AdapterName"}',
        '{"type":12,"cls_id":"x"}', '[1,2]', '"type"', 'null', '{}'],
    "destroy_forms": [
        CREATE, CREATE, LIST, msg(type=10, destroy=0.5), msg(type=10, destroy=True),
        msg(type=10, destroy="1"), msg(type=10, destroy=-1), msg(type=10, cls_id=1),
        msg(type=10, destroy=None), msg(type=10, destroy=2), msg(type=10, destroy=2),
        get(3, "MACAddress", 9)],
    "comments_and_broken_text": [
        '{"type":0 /* a comment */, // another\n "environment":{}}',
        '{"type":4,"create":"ComputerInfoCollector","query_id":1,',
        '{"type":8,"cls_id":0,"property":"AdapterName"',
        '{"type":0}\x00{"type":12}', '{"type":0,"environment":{"a":[1,2,{"b":',
        '{"type":12,'],
    "escapes_in_requests": [
        CREATE, LIST,
        '{"type":8,"cls_id":1,"property":"MACAddress","x":"\\u00e9\\ud83d\\ude00\\u0001\\"\\\\"}',
        '{"type":8,"cls_id":1,"property":"MACAddress","\\u00e9":1,"\\u007f":2,"z":3}',
        '{"type":8,"cls_id":1,"property":"MACAddress","x":"\\udc00"}',
        b'{"type":8,"cls_id":1,"property":"MACAddress","x":"\xff\xfe\xc3"}',
        '{"type":0,"environment":{"methodPermissionRequests":1,"n":[1e400,-0,0.1,1e-400]}}'],
    "deep_nesting": ['{"type":0,"environment":{"methodPermissionRequests":true,"a":' +
                     "[" * 900 + "]" * 900 + "}}", '{"a":' * 1200],
}


def request_path_files():
    files = {name: b"".join(frame(r) for r in requests) for name, requests in REQUEST_PATH.items()}
    files["empty_frame"] = frame("") + frame('{"type":0}')
    files["short_payload_at_end"] = frame('{"type":0}') + struct.pack("<I", 5) + b"[1]"
    files["short_length_at_end"] = frame('{"type":0}') + b"\x02\x00"
    # A reply that grows past the limit by escaping: control characters come back as \u00XX.
    pad = "\x01" * 180000
    files["chunked_reply"] = b"".join(
        frame(r) for r in [CREATE, LIST, get(1, "MACAddress", 3, pad=pad), get(1, "IPAddress", 4)])
    return files


def chunk_seed(base_index, offset, query_id, pattern):
    """The first byte picks a length near which to cut; the next three an offset from it:
    0 to 2^20 - 1 past it with the top bit set, -32768 to 32767 around it without."""
    if offset >= 0:
        header = bytes([base_index, offset & 0xFF, (offset >> 8) & 0xFF,
                        0x80 | ((offset >> 16) & 0x0F)])
    else:
        header = bytes([base_index]) + struct.pack("<H", offset + 32768) + b"\x00"
    return header + struct.pack("<I", query_id) + pattern.encode("utf-8")


REPLY_CHUNKER = {
    "just_over_the_limit": chunk_seed(2, 1, 7, '{"cls_id":1,"cls_name":"NetworkAdapter"},'),
    "at_the_limit": chunk_seed(2, 0, 8, "a"),
    "quotes": chunk_seed(1, 5, 9, '"'),
    "backslashes": chunk_seed(3, 1, 10, "\\"),
    "control_characters": chunk_seed(2, -100, 11, "\x01\x1f"),
    "two_byte_characters": chunk_seed(2, 3, 12, "é"),
    "three_byte_characters": chunk_seed(3, 2, 13, "€"),
    "four_byte_characters": chunk_seed(4, 1, 14, "😀"),
    "mixed_reply_text": chunk_seed(4, 4097, 15,
                                   '{"AdapterName":"eth0","IPAddress":"10.0.0.1","x":"\\"\\\\é"}'),
}

TEXT_CONVERSION = {
    "interface_name": b"eth0",
    "mac_text": b"00:1a:2b:3c:4d:5e",
    "latin_and_cyrillic": "é€Привет".encode("utf-8"),
    "above_the_plane": "a😀b".encode("utf-8"),
    "cut_sequence": b"ab\xc3",
    "overlong_and_surrogate": b"\xc0\x80\xed\xa0\x80",
    "zero_inside": b"ab\x00cd",
    "units_with_surrogate": "x\ud800y".encode("utf-16-le", "surrogatepass"),
}


def write_corpus(name, files):
    directory = os.path.join(HERE, "corpus", name)
    os.makedirs(directory, exist_ok=True)
    for entry in os.listdir(directory):
        if not entry.startswith("finding-"):
            os.remove(os.path.join(directory, entry))
    for file_name, data in files.items():
        with open(os.path.join(directory, file_name), "wb") as out:
            out.write(data)


write_corpus("request_path", request_path_files())
write_corpus("reply_chunker", REPLY_CHUNKER)
write_corpus("text_conversion", TEXT_CONVERSION)
