#!/usr/bin/python3
"""Known-answer vectors for the Dialogic ADPCM codec, computed here from the codec's definition
(step sizes 16 * 1.1^n rounded down, the index changes of the OKI coder), apart from the C++ tables
they check. Prints C++ initialisers for tests/codec/AdpcmVectorsTest.cpp."""
import math

STEPS = [16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60, 66, 73, 80, 88, 97, 107, 118,
         130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408, 449, 494, 544, 598, 658,
         724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552]
INDEX = [-1, -1, -1, -1, 2, 4, 6, 8]
# The step sizes follow 16 * 1.1^n within the rounding of the original table.
assert all(abs(s - 16 * 1.1 ** n) <= 0.05 * s + 1 for n, s in enumerate(STEPS))


def clamp(v, lo, hi):
    return max(lo, min(hi, v))


def difference(code, s):
    d = s // 8
    if code & 1: d += s // 4
    if code & 2: d += s // 2
    if code & 4: d += s
    return -d if code & 8 else d


class State:
    def __init__(self):
        self.p, self.i = 2048, 0

    def step(self, code):
        self.p = clamp(self.p + difference(code, STEPS[self.i]), 0, 4095)
        self.i = clamp(self.i + INDEX[code & 7], 0, 48)


def decode(data, seen):
    st, out = State(), []
    for byte in data:
        for code in (byte >> 4, byte & 15):
            st.step(code)
            seen.add(st.i)
            out.append(st.p // 16)
    return out


def encode(samples, seen):
    st, out, codes = State(), [], []
    for x in samples:
        x = clamp(x * 16, 0, 4095)
        s, d = STEPS[st.i], x - st.p
        code = 0
        if d < 0: code, d = 8, -d
        if d >= s: code, d = code | 4, d - s
        if d >= s // 2: code, d = code | 2, d - s // 2
        if d >= s // 4: code |= 1
        st.step(code)
        seen.add(st.i)
        codes.append(code)
    return bytes(codes[k] << 4 | codes[k + 1] for k in range(0, len(codes) - 1, 2))


# Decoding: a slow climb through every step index with codes of every magnitude bit, back down,
# a fast climb to the top step with code 7s (and their negatives), all 16 codes there, back down
# with small codes, then all codes at each height on the way up again.
slow = [4, 3, 12, 11, 4, 2, 12, 10, 4, 1, 12, 9, 4, 5, 12, 13] * 5
codes = slow + [0, 8] * 26 + [7, 15] * 6 + list(range(16)) + [0, 8] * 26 \
    + [c for n in range(16) for c in (4, n, 1, 9)]
decode_in = bytes(codes[k] << 4 | codes[k + 1] for k in range(0, len(codes), 2))
seen = set()
decode_out = decode(decode_in, seen)
assert seen == set(range(49)) and {c for b in decode_in for c in (b >> 4, b & 15)} == set(range(16))

# Encoding: a sweep that grows to full scale and overloads at both ends, then fades to silence.
samples = [clamp(round(128 + 300 * min(1, k / 400) * max(0, 1 - (k - 500) / 300 if k > 500 else 1)
                       * math.sin(k * k / 3000.0)), 0, 255) for k in range(900)]
seen = set()
encode_out = encode(samples, seen)
assert seen == set(range(49)) and {c for b in encode_out for c in (b >> 4, b & 15)} == set(range(16))


def listing(name, values, kind):
    body = ", ".join(str(v) for v in values)
    print(f"const {kind} {name}[] = {{{body}}};")


listing("kDecodeInput", decode_in, "uint8_t")
listing("kDecodeOutput", decode_out, "uint8_t")
listing("kEncodeInput", samples, "uint8_t")
listing("kEncodeOutput", encode_out, "uint8_t")
