#!/usr/bin/python3
"""Reads an exported .syx with mido and checks it against the data it should carry.

usage: mido_check.py FILE.syx EXPECTED.bin START MESSAGES
Each message must be system exclusive from Roland (41h), device 00h, model 14h, a DT1
(12h); its checksum must make address + data + checksum a multiple of 128; the data laid
out by address from START must equal EXPECTED, every byte given once.
"""
import sys

import mido


def main():
    path, expected_path, start, messages = sys.argv[1], sys.argv[2], int(sys.argv[3], 0), int(sys.argv[4])
    expected = open(expected_path, 'rb').read()
    got = [None] * len(expected)
    msgs = mido.read_syx_file(path)
    if len(msgs) != messages:
        return f'{len(msgs)} messages, not {messages}'
    for n, msg in enumerate(msgs):
        if msg.type != 'sysex':
            return f'message {n} is {msg.type}'
        d = list(msg.data)
        if d[:4] != [0x41, 0x00, 0x14, 0x12]:
            return f'message {n} header {d[:4]}'
        body, checksum = d[4:-1], d[-1]
        if (sum(body) + checksum) % 128 != 0:
            return f'message {n} checksum {checksum:#x}'
        address = (body[0] << 14) | (body[1] << 7) | body[2]
        for k, b in enumerate(body[3:]):
            at = address - start + k
            if not 0 <= at < len(expected) or got[at] is not None:
                return f'message {n} byte {k} at {at}'
            got[at] = b
    if got != list(expected):
        return 'data differ from the expected'
    print(f'{len(msgs)} messages good')
    return 0


sys.exit(main())
