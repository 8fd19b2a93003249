#!/usr/bin/env python3
"""Writes the fuzzers' seed corpora into OUT/<fuzzer>/, taken from the test fixtures and
the test sources (index documents, port and file names, addresses), the mapping files kept
in fuzz/seeds/, and the bootloader protocol itself (a whole flashing run as a message stream).

    make-seeds.py SOURCE_DIR OUT_DIR
"""

import hashlib
import os
import re
import sys

# The fuzzers pick a product id with their first byte: index into the catalogue's ids in
# ascending order (2 = 81, the V-Larno; 18 = 130, which uses the special index).
VLARNO_CHOICE = 2
SPECIAL_CHOICE = 18


def read(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except OSError:
        return ""


def c_string_literals(text):
    """The plain "..." literals of a C++ source, unescaped (raw strings are taken apart)."""
    out = []
    for m in re.finditer(r'"((?:[^"\\\n]|\\.)*)"', text):
        out.append(bytes(m.group(1), "utf-8").decode("unicode_escape"))
    return out


def raw_string_literals(text):
    return re.findall(r'R"\((.*?)\)"', text, re.S)


def write(out, fuzzer, data):
    if isinstance(data, str):
        data = data.encode("utf-8", "surrogatepass")
    folder = os.path.join(out, fuzzer)
    os.makedirs(folder, exist_ok=True)
    name = hashlib.sha1(data).hexdigest()
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def index_seeds(src, out):
    tests = read(os.path.join(src, "tests", "FirmwareIndexTests.cpp"))
    docs = [d for d in raw_string_literals(tests) if "<" in d]
    docs += [s for s in c_string_literals(tests) if s.lstrip().startswith("<")]
    for doc in docs:
        for choice in (VLARNO_CHOICE, SPECIAL_CHOICE):
            write(out, "fuzz_firmware_index", bytes([choice]) + doc.encode("utf-8"))


def name_seeds(src, out):
    tests = read(os.path.join(src, "tests", "CatalogueTests.cpp"))
    for i, name in enumerate(set(c_string_literals(tests))):
        write(out, "fuzz_name_matchers", bytes([i % 48]) + name.encode("utf-8"))


def redirect_seeds(src, out):
    tests = read(os.path.join(src, "tests", "FirmwareIndexTests.cpp"))
    for s in c_string_literals(tests):
        if re.match(r"^(https?:|/|\?|redirect)", s):
            for base in range(5):
                write(out, "fuzz_http_redirect", bytes([base]) + s.encode("utf-8"))


def mapping_seeds(src, out):
    for folder in (os.path.join(src, "fuzz", "seeds", "mapping_file"), os.path.join(src, "tests", "fixtures")):
        if not os.path.isdir(folder):
            continue
        for name in sorted(os.listdir(folder)):
            if name.endswith(".zelmo"):
                with open(os.path.join(folder, name), "rb") as f:
                    write(out, "fuzz_mapping_file", f.read())


def command_frame(code, parameter):
    frame = [0x55] * 10 + [0x1D, 0x03, 0x00, 0x49, code, parameter]
    return frame + [sum(frame) % 256]


def bootloader_seeds(out):
    # fuzz_bootloader_reply: length byte, then the message; 0 clears the marks.
    replies = [(0x9F, 0x7F, 0x00), (0x9F, 0x00, 0x00), (0x9F, 0x01, 0x05), (0x9F, 0x02, 0x00),
               (0x9F, 0x7F, 0x7F), (0x9F, 0x03, 0x00), (0x8F, 0x01, 0x00), (0x9E, 0x01, 0x00)]
    stream = bytearray()
    for r in replies:
        stream += bytes([3]) + bytes(r)
    write(out, "fuzz_bootloader_reply", bytes(stream))
    write(out, "fuzz_bootloader_reply", bytes([3, 0x9F, 0x7F, 0x00, 0, 3, 0x9F, 0x00, 0x7F]))

    # fuzz_simulated_bootloader: op bytes (see SimulatedBootloaderFuzzer.cpp).
    # 7 = command frame (code choice, parameter flag, spoil choice), 8 = block frame
    # (fill, step, in-order flag), 3 = one frame byte, 0 = lead-in, 9 = faults.
    connect, erase, reset = [7, 0, 0, 1], [7, 1, 1, 0x70, 1], [7, 2, 0, 1]
    block = [8, 0x11, 3, 1]
    run = connect + erase + block + block + reset
    write(out, "fuzz_simulated_bootloader", bytes(run))
    write(out, "fuzz_simulated_bootloader", bytes([9, 0x30, 1, 1] + run))
    write(out, "fuzz_simulated_bootloader", bytes([9, 0x0C] + run))
    # A connect frame byte by byte after a lead-in, then one cut off by another lead-in.
    frame_ops = []
    for b in command_frame(0x7F, 0):
        frame_ops += [3, b]
    write(out, "fuzz_simulated_bootloader", bytes([0] + frame_ops + [0] + frame_ops[:12] + [0] + frame_ops))


MODES = [("GTR", "GTR"), ("Live", "Ableton Live"), ("Logic", "Logic"), ("Samplitude", "Samplitude/Cubase"),
         ("Note", "Note"), ("CC", "CC"), ("Program", "Program")]


def settings_seeds(out):
    # The "modes" value as the editor writes it at exit (single-line XML), whole and spoilt.
    controls = "".join(f'<control id="{i}" kind="button" chan="{i}" value="{60 + i}"/>' for i in range(1, 9))
    trees = [f'<map mode="{short}" name="{name}"><controls>{controls}</controls></map>' for short, name in MODES]
    write(out, "fuzz_settings_value", '<modes current="GTR">' + "".join(trees) + "</modes>")
    write(out, "fuzz_settings_value", '<modes current="Live">' + "".join(trees[:6]) + "</modes>")
    write(out, "fuzz_settings_value", '<modes>' + "".join(reversed(trees)) + "</modes>")

    # The settings file around it, in the two layouts JUCE writes: "PROP" or "CPRP" (zlib),
    # then a little-endian count and NUL-terminated key and value pairs.
    import struct
    import zlib
    value = '<modes current="GTR">' + "".join(trees) + "</modes>"
    for entries in ([], [("modes", value)], [("modes", value), ("other", "1")]):
        body = struct.pack("<i", len(entries)) + b"".join(k.encode() + b"\0" + v.encode() + b"\0" for k, v in entries)
        write(out, "fuzz_settings_file", b"PROP" + body)
        write(out, "fuzz_settings_file", b"CPRP" + zlib.compress(body))


def main():
    src, out = sys.argv[1], sys.argv[2]
    index_seeds(src, out)
    name_seeds(src, out)
    redirect_seeds(src, out)
    mapping_seeds(src, out)
    bootloader_seeds(out)
    settings_seeds(out)


if __name__ == "__main__":
    main()
