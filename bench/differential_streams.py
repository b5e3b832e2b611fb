#!/usr/bin/env python3
"""Feeds two host programs the same input streams and reports every stream on which their
output bytes or exit statuses differ. The streams: the request-path fuzz corpus as it is; the
other fuzz corpora's texts inside requests of a page's exchange and as raw payloads; and
mutations of the request-path streams (changed bytes, lengths, frames and splices), from a
fixed seed so that a difference found once is found again.

    differential_streams.py OLD_HOST NEW_HOST CORPUS_DIR [MUTATIONS_PER_STREAM] [SEED]
"""

import os
import random
import struct
import subprocess
import sys

ORIGIN = "chrome-extension://knldjmfmopnpolahpmmgbagdohdnhkik/"


def frame(payload):
    return struct.pack("<I", len(payload)) + payload


def frames_of(stream):
    """The payloads of a stream as the host reads them, and what trails the last whole one."""
    payloads = []
    while len(stream) >= 4:
        (length,) = struct.unpack("<I", stream[:4])
        if length > len(stream) - 4:
            break
        payloads.append(stream[4 : 4 + length])
        stream = stream[4 + length :]
    return payloads, stream


def json_string(raw):
    """Raw bytes as a JSON string, kept raw but for what would end the string."""
    out = bytearray(b'"')
    for byte in raw:
        if byte in (0x22, 0x5C):
            out += b"\\" + bytes([byte])
        elif byte < 0x20:
            out += b"\\u%04x" % byte
        else:
            out.append(byte)
    return bytes(out + b'"')


def exchange_with_text(raw):
    """A page's exchange with the text in every place a page can put one."""
    text = json_string(raw)
    requests = [
        b'{"type":0,"version":"1","userAgent":' + text + b',"environment":{"lang":' + text + b"}}",
        b'{"type":4,"create":"ComputerInfoCollector","query_id":1}',
        b'{"type":2,"cls_id":0,"method":"getNetworkAdapters","params":[' + text + b'],"query_id":2}',
        b'{"type":8,"cls_id":1,"property":' + text + b',"query_id":3}',
        b'{"type":6,"cls_id":1,"property":' + text + b',"value":' + text + b',"query_id":4}',
        b'{"type":2,"cls_id":0,"method":' + text + b',"params":[],"query_id":5}',
        b'{"type":8,"cls_id":1,"property":"AdapterName","query_id":6,"extra":' + text + b"}",
        b'{"type":4,"create":' + text + b',"query_id":7}',
        raw,
        b'{"type":12}',
    ]
    return b"".join(frame(r) for r in requests)


def load_tokens(path):
    tokens = []
    if not os.path.exists(path):
        return tokens
    with open(path, "rb") as f:
        for line in f:
            line = line.strip()
            if line.startswith(b'"') and line.endswith(b'"'):
                tokens.append(line[1:-1].decode("unicode_escape").encode("latin-1"))
    return tokens


def mutate(stream, others, tokens, rng):
    payloads, rest = frames_of(stream)
    if not payloads:
        payloads = [stream]
        rest = b""
    kind = rng.randrange(9)
    i = rng.randrange(len(payloads))
    p = bytearray(payloads[i])
    if kind == 0 and p:  # change bytes
        for _ in range(rng.randint(1, 4)):
            p[rng.randrange(len(p))] = rng.randrange(256)
    elif kind == 1:  # insert a token
        at = rng.randint(0, len(p))
        p[at:at] = rng.choice(tokens) if tokens else b'"'
    elif kind == 2 and p:  # delete a span
        at = rng.randrange(len(p))
        del p[at : at + rng.randint(1, 8)]
    elif kind == 3:  # duplicate a frame
        payloads.insert(i, bytes(p))
    elif kind == 4 and len(payloads) > 1:  # drop a frame
        del payloads[i]
        p = None
    elif kind == 5 and len(payloads) > 1:  # swap two frames
        j = rng.randrange(len(payloads))
        payloads[i], payloads[j] = payloads[j], payloads[i]
        p = None
    elif kind == 6 and others:  # splice in the frames of another stream
        other, _ = frames_of(rng.choice(others))
        payloads[i:i] = other[: rng.randint(1, max(1, len(other)))]
        p = None
    elif kind == 7:  # announce another length than what follows
        out = b"".join(frame(x) for x in payloads[:i])
        length = rng.choice([0, 1, len(p) - 1, len(p) + 1, len(p) + 100, 0x7FFFFFFF])
        return out + struct.pack("<I", max(0, length)) + bytes(p) + b"".join(
            frame(x) for x in payloads[i + 1 :]
        )
    elif kind == 8:  # cut the stream short
        whole = b"".join(frame(x) for x in payloads) + rest
        return whole[: rng.randrange(len(whole) + 1)]
    if p is not None:
        payloads[i] = bytes(p)
    return b"".join(frame(x) for x in payloads) + rest


def run(host, stream):
    try:
        done = subprocess.run(
            [host, ORIGIN], input=stream, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            timeout=60,
        )
        return done.returncode, done.stdout
    except subprocess.TimeoutExpired:
        return "timeout", b""


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    old, new, corpus = sys.argv[1], sys.argv[2], sys.argv[3]
    per_stream = int(sys.argv[4]) if len(sys.argv) > 4 else 100
    seed = int(sys.argv[5]) if len(sys.argv) > 5 else 1
    rng = random.Random(seed)

    def files(room):
        folder = os.path.join(corpus, room)
        if not os.path.isdir(folder):
            return []
        return [os.path.join(folder, n) for n in sorted(os.listdir(folder))]

    def read(path):
        with open(path, "rb") as f:
            return f.read()

    cases = []
    streams = [(path, read(path)) for path in files("request_path")]
    cases += streams
    for room in sorted(os.listdir(corpus)):
        if room == "request_path":
            continue
        for path in files(room):
            cases.append((path + " (in an exchange)", exchange_with_text(read(path))))
    tokens = load_tokens(os.path.join(os.path.dirname(corpus), "request_path.dict"))
    # Mutations of the long stream cost seconds each and add nothing the short ones miss.
    short = [(path, s) for path, s in streams if len(s) < 65536]
    others = [s for _, s in short]
    for path, stream in short:
        for n in range(per_stream):
            cases.append(("%s mutation %d" % (path, n), mutate(stream, others, tokens, rng)))

    differing = 0
    output = 0
    for name, stream in cases:
        a, b = run(old, stream), run(new, stream)
        output += len(a[1])
        if a != b:
            differing += 1
            print("DIFFERS: %s: old exit %s, %d bytes; new exit %s, %d bytes"
                  % (name, a[0], len(a[1]), b[0], len(b[1])))
    print("%d streams, %d bytes of replies from the old host, %d streams differ"
          % (len(cases), output, differing))
    sys.exit(1 if differing else 0)


if __name__ == "__main__":
    main()
