#!/usr/bin/env python3
"""Writes the seed corpus of each fuzz target into fuzz/corpus/<target>/."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(bytes(data))


def roland(command, body, sum_error=0):
    s = (0 - sum(body) + sum_error) & 0x7F
    return [0xF0, 0x41, 0x00, 0x14, command] + body + [s, 0xF7]


def patch(seed=0):
    return [(k * 5 + seed * 11 + k // 128) & 0x7F for k in range(448)]


def dt1(part, data, sum_error=0):
    body = [0, 0, 0] + data[:256] if part == 0 else [0, 2, 0] + data[256:]
    return roland(0x12, body, sum_error)


def dat(p, seed=0):
    a = 0x8000 + 256 * p
    n = 128 if p == 135 else 256
    return roland(0x42, [a >> 14, (a >> 7) & 0x7F, a & 0x7F] + [(p * 7 + i * 3 + seed) & 0x7F for i in range(n)])


ACK = [0xF0, 0x41, 0x00, 0x14, 0x43, 0xF7]
WAIT = 0xFF


def steps(data, code=0):
    out = []
    for b in data:
        out += [code, b]
    return out


def with_realtime(data, every=7):
    out = []
    for i, b in enumerate(data):
        if i % every == 0:
            out.append(0xF8 if (i // every) % 2 == 0 else 0xFE)
        out.append(b)
    return out


# ---- exchange_fuzz: operation, then steps (FFh waits for the program's next F7h).
p = patch()
put("exchange_fuzz", "get_ok", [0, WAIT, WAIT] + steps(dt1(0, p) + dt1(1, p)))
put("exchange_fuzz", "get_bad_sum", [0, WAIT, WAIT] + steps(dt1(0, p) + dt1(1, p, 1)))
put("exchange_fuzz", "get_realtime", [0, WAIT, WAIT] + steps(with_realtime(dt1(0, p) + dt1(1, p))))
put("exchange_fuzz", "get_slow_gaps", [0, WAIT, WAIT] + steps(dt1(0, p)[:40], 0x85) + steps(dt1(0, p)[40:] + dt1(1, p)))
dump = [1]
for k in range(4):
    dump += [WAIT] + steps(dat(k))
put("exchange_fuzz", "dump_four_packets", dump)
put("exchange_fuzz", "dump_realtime", [1, WAIT] + steps(with_realtime(dat(0), 3)) + [WAIT] + steps(dat(1)))
put("exchange_fuzz", "dump_cut_short", [1, WAIT] + steps(dat(0)[:120]) + [0xF0, 0xF7])
# The same runs again with real-time bytes mixed in (bit 7; n from bits 3-5).
put("exchange_fuzz", "get_ok_mixed", [0x80 | (1 << 3), WAIT, WAIT] + steps(dt1(0, p) + dt1(1, p)))
put("exchange_fuzz", "dump_two_packets_mixed", [0x81, WAIT] + steps(dat(0)) + [WAIT] + steps(dat(1)))
put("exchange_fuzz", "load_acks_mixed", [0x82 | (3 << 3)] + [WAIT] + steps(ACK) + [WAIT] + steps(ACK) + [WAIT] + steps(ACK))
load = [2]
for k in range(137):
    load += [WAIT] + steps(ACK)
put("exchange_fuzz", "load_all_acks", load)
put("exchange_fuzz", "load_rejected", [2, WAIT] + steps(ACK) + [WAIT] + steps(ACK) + [WAIT] +
    steps([0xF0, 0x41, 0x00, 0x14, 0x4F, 0xF7]))
# Runs against the simulated synthesizer (bit 6): the bytes are the chaos run's choices,
# the first the operation (below 7 get, 9 send, 16 dump, else load), the second the latency.
put("exchange_fuzz", "chaos_get_late", [0x40, 0, 6] + [0] * 8)
put("exchange_fuzz", "chaos_dump_plain", [0x40, 10, 1] + [0] * 8)
put("exchange_fuzz", "chaos_load_late", [0x40, 17, 5] + [0] * 8)

# ---- packet_judge_fuzz: 0 a bank slot or 1 a patch record, its place, how many data
# bytes follow, then (position, value) edits.
put("packet_judge_fuzz", "slot_7_good", [0, 7, 4, 1, 2, 3, 4])
put("packet_judge_fuzz", "slot_135_without_f7", [0, 135, 0, 132, 0x00])
put("packet_judge_fuzz", "part_1_bad_sum", [1, 1, 2, 9, 8, 195, 0x01])
put("packet_judge_fuzz", "part_0_wrong_address", [1, 0, 0, 1, 0x02])

# ---- answer_pairing_fuzz: the wait (100 ms steps), then (gap, byte) pairs.
OTHER = [0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7]
put("answer_pairing_fuzz", "ack", [4] + steps(ACK))
put("answer_pairing_fuzz", "stray_and_another_makers_first", [4] + steps([0x07, 0x55] + OTHER + ACK))
put("answer_pairing_fuzz", "cut_in_the_header", [4] + steps([0xF0, 0x41]) + [0xC0, 0x00])
put("answer_pairing_fuzz", "late", [1] + [0xC0, 0x05, 0xC0, 0x06] + steps(ACK))
put("answer_pairing_fuzz", "realtime_inside", [4] + steps(with_realtime(ACK, 2)))

# ---- reader_fuzz: the room less one and the limit plus one (two bytes each, low first),
# then (gap, byte) pairs after the header.
def reader(room, limit, body):
    return [(room - 1) & 0xFF, (room - 1) >> 8, (limit + 1) & 0xFF, (limit + 1) >> 8] + body


put("reader_fuzz", "packet", reader(260, 260, steps(dat(3)[5:])))
put("reader_fuzz", "last_packet_no_limit", reader(260, -1, steps(dat(135)[5:])))
put("reader_fuzz", "too_long_for_its_room", reader(20, -1, steps(dat(3)[5:40] + [0xF7])))
put("reader_fuzz", "past_its_limit", reader(260, 132, steps(dat(3)[5:])))
put("reader_fuzz", "status_byte_inside", reader(260, 260, steps(dat(3)[5:50] + [0x90] + dat(3)[50:])))
put("reader_fuzz", "silence_inside", reader(260, 260, steps(dat(3)[5:60]) + [0xD0, 0x10] + steps(dat(3)[61:])))

# ---- file_load_fuzz: 0 a bank file, 1 a patch file, 2 and 3 the same as .syx; then the file.
bank = []
for j in range(136):
    a = 0x8000 + 256 * j
    n = 128 if j == 135 else 256
    bank += [2 + (j >> 7), j & 0x7F, 0] + [(j * 3 + k * 7) % 62 + 1 for k in range(n)] + [0x10, 0xF7]
bank += [0xF7, 0xF7]
put("file_load_fuzz", "bank_whole", [0] + bank)
put("file_load_fuzz", "bank_cut", [0] + bank[:9000])
put("file_load_fuzz", "bank_no_record_ends", [0] + [0x41] * 3000)
vce = [0, 0, 0] + p[:256] + [0x10, 0xF7] + [0, 2, 0] + p[256:] + [0x11, 0xF7]
put("file_load_fuzz", "patch_whole", [1] + vce)
put("file_load_fuzz", "patch_overlong_records", [1] + [0x22] * 600 + [0xF7] + [0x23] * 300 + [0xF7])
put("file_load_fuzz", "patch_empty", [1])
bank_syx = []
for j in range(136):
    a = 0x8000 + 256 * j
    n = 128 if j == 135 else 256
    bank_syx += roland(0x12, [a >> 14, (a >> 7) & 0x7F, a & 0x7F] + [(j * 3 + k * 7) % 62 + 1 for k in range(n)])
put("file_load_fuzz", "bank_syx", [2] + bank_syx)
put("file_load_fuzz", "bank_syx_cut", [2] + bank_syx[:20000])
put("file_load_fuzz", "patch_syx", [3] + dt1(0, p) + dt1(1, p))
put("file_load_fuzz", "patch_syx_bad_sum", [3] + dt1(0, p) + dt1(1, p, 1))

# ---- dos_names_fuzz: flags (bit 0 directories), pattern line, name lines (01h: a directory).
def names(flags, pattern, entries):
    return [flags] + list(("\n".join([pattern] + entries)).encode("latin-1"))

put("dos_names_fuzz", "banks", names(0, "*.d50", ["A.D50", "b.d50", "c.vce", ".hidden.d50", "noext", "x.d50.bak"]))
put("dos_names_fuzz", "dirs", names(1, "*", ["\x01sub", "\x01Sub2", "\x01dir.ext", "file", "\x01.git"]))
put("dos_names_fuzz", "question_marks", names(1, "?a?.*", ["aaa.x", "ba", "bab.", "a", "\x01xay.z", "..."]))
put("dos_names_fuzz", "odd_bytes", names(0, "*.*", ["\xe9t\xe9.d50", "a b.c", "UPPER.D50", "lower.d50", "."]))

# ---- input_decoder_fuzz: steps of (pause << 4 | count) and count bytes.
def chunk(data, pause=0):
    out = []
    while data:
        part, data = data[:15], data[15:]
        out += [(pause << 4) | len(part)] + list(part)
        pause = 0
    return out

put("input_decoder_fuzz", "arrows", chunk(b"\x1b[A\x1b[B\x1bOC\x1b[1;5D"))
put("input_decoder_fuzz", "function_keys", chunk(b"\x1b[2~\x1b[3~\x1b[5~\x1b[6~\x1bOP\x1b[15~"))
put("input_decoder_fuzz", "sgr_mouse", chunk(b"\x1b[<0;10;5M\x1b[<0;12;5m\x1b[<2;1;1M\x1b[<35;80;25M"))
put("input_decoder_fuzz", "x10_mouse", chunk(b"\x1b[M !!\x1b[M#!!"))
put("input_decoder_fuzz", "utf8_and_keys", chunk("é€q\r\t\x7f".encode("utf-8")))
put("input_decoder_fuzz", "lone_esc_then_pause", chunk(b"\x1b") + chunk(b"[A", 6) + chunk(b"\x1b[", 0) + chunk(b"1;", 7))
