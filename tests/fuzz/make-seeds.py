#!/usr/bin/python3
"""Writes the seed corpora of the fuzz targets: small valid WAV files of every format WavToVox
takes, a few VOX files, and codec inputs. The files are checked in; run this again only to change
them (python3 make-seeds.py, in this folder)."""
import math
import os
import random
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
FRAMES = 96


def tone(n=FRAMES, period=17.0):
    return [math.sin(2 * math.pi * i / period) * 0.8 for i in range(n)]


def chunk(cid, payload):
    data = cid + struct.pack('<I', len(payload)) + payload
    return data + (b'\0' if len(payload) % 2 else b'')


def wav(fmt, samples, before_data=b'', after_data=b''):
    body = b'WAVE' + chunk(b'fmt ', fmt) + before_data + chunk(b'data', samples) + after_data
    return b'RIFF' + struct.pack('<I', len(body)) + body


def fmt_chunk(tag, channels, bits, extra=None):
    block = channels * ((bits + 7) // 8)
    base = struct.pack('<HHIIHH', tag, channels, 8000, 8000 * block, block, bits)
    return base if extra is None else base + struct.pack('<H', len(extra)) + extra


def extensible(sub_tag, channels, bits):
    guid_tail = b'\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71'
    extra = struct.pack('<HI', bits, 0) + struct.pack('<H', sub_tag) + guid_tail
    return fmt_chunk(0xFFFE, channels, bits, extra)


def frames(channels, encode):
    out = b''
    for i, v in enumerate(tone()):
        for c in range(channels):
            out += encode(v if c == 0 else -v * 0.5)
    return out


def pcm(bits):
    if bits == 8:
        return lambda v: struct.pack('<B', int(round(v * 127)) + 128)
    scale = (1 << (bits - 1)) - 1
    return lambda v: int(round(v * scale)).to_bytes(bits // 8, 'little', signed=True)


def mulaw(v):
    x = int(v * 32635)
    sign = 0x80 if x < 0 else 0
    x = min(abs(x), 32635) + 0x84
    exponent = max(0, x.bit_length() - 8)
    mantissa = (x >> (exponent + 3)) & 0x0F
    return bytes([~(sign | exponent << 4 | mantissa) & 0xFF])


def alaw(v):
    x = int(v * 32767) >> 3
    sign = 0x80 if x >= 0 else 0
    x = min(abs(x), 4095)
    if x < 32:
        code = x >> 1
    else:
        exponent = x.bit_length() - 5
        code = exponent << 4 | ((x >> exponent) & 0x0F)
    return bytes([(sign | code) ^ 0x55])


def write(folder, name, data):
    path = os.path.join(HERE, folder)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), 'wb') as f:
        f.write(data)


def wav_seeds():
    for bits in (8, 16, 24, 32):
        for channels in (1, 2):
            name = 'pcm%d-%s.wav' % (bits, 'mono' if channels == 1 else 'stereo')
            write('seeds/wav', name, wav(fmt_chunk(1, channels, bits), frames(channels, pcm(bits))))
    write('seeds/wav', 'float32-mono.wav', wav(fmt_chunk(3, 1, 32, b''), frames(1, lambda v: struct.pack('<f', v))))
    write('seeds/wav', 'float32-stereo.wav', wav(fmt_chunk(3, 2, 32, b''), frames(2, lambda v: struct.pack('<f', v))))
    write('seeds/wav', 'float64-mono.wav', wav(fmt_chunk(3, 1, 64, b''), frames(1, lambda v: struct.pack('<d', v))))
    write('seeds/wav', 'float64-stereo.wav', wav(fmt_chunk(3, 2, 64, b''), frames(2, lambda v: struct.pack('<d', v))))
    write('seeds/wav', 'mulaw-mono.wav', wav(fmt_chunk(7, 1, 8, b''), frames(1, mulaw)))
    write('seeds/wav', 'alaw-stereo.wav', wav(fmt_chunk(6, 2, 8, b''), frames(2, alaw)))
    write('seeds/wav', 'extensible-pcm16-stereo.wav', wav(extensible(1, 2, 16), frames(2, pcm(16))))
    write('seeds/wav', 'extensible-float32-mono.wav',
          wav(extensible(3, 1, 32), frames(1, lambda v: struct.pack('<f', v))))
    # Layouts a reader must walk: a chunk before the data, an odd-sized chunk with its pad byte,
    # a chunk after the data, a streaming header with sizes of 0xFFFFFFFF, an odd frame count.
    listed = chunk(b'LIST', b'INFOISFT' + struct.pack('<I', 5) + b'seed\0')
    write('seeds/wav', 'pcm8-list-odd-chunks.wav',
          wav(fmt_chunk(1, 1, 8), frames(1, pcm(8))[:95], before_data=listed, after_data=chunk(b'cue ', b'\1\2\3')))
    streaming = bytearray(wav(fmt_chunk(1, 1, 16), frames(1, pcm(16))))
    streaming[4:8] = b'\xff\xff\xff\xff'
    streaming[40:44] = b'\xff\xff\xff\xff'
    write('seeds/wav', 'pcm16-streaming-sizes.wav', bytes(streaming))


def vox_seeds():
    rng = random.Random(7)
    write('seeds/vox', 'adpcm-2500.vox', bytes(rng.randrange(256) for _ in range(2500)))
    write('seeds/vox', 'pcm-tone-1100.vox', bytes(int(round(v * 100)) + 128 for v in tone(1100, 23.0)))
    write('seeds/vox', 'silence-1024.vox', b'\x80' * 1024)
    write('seeds/vox', 'short-3.vox', b'RIF')
    write('seeds/vox', 'riff-header.vox', wav(fmt_chunk(1, 1, 8), frames(1, pcm(8))))
    # What the guess weighs besides the decoding: ADPCM's and PCM's idle bytes, and a file longer
    # than the guess holds of a regular file, whose stretches from the rest count.
    quiet = random.Random(8)
    write('seeds/vox', 'adpcm-quiet.vox', b'\x08\x19\x91\x88\x08' * 600)
    write('seeds/vox', 'pcm-dither.vox', bytes(quiet.choice((0x7F, 0x80, 0x81)) for _ in range(3000)))
    write('seeds/vox', 'adpcm-idle-then-sound-70k.vox',
          b'\x08' * 40000 + bytes(quiet.randrange(256) for _ in range(30000)))


def codec_seeds():
    rng = random.Random(11)
    # step index, predictor (two bytes), number of block sizes, the sizes, then the data
    write('seeds/codec', 'one-block.bin', bytes([0, 0, 8, 0]) + struct.pack('<H', 1026) +
          bytes(rng.randrange(256) for _ in range(1024)))
    write('seeds/codec', 'odd-splits.bin', bytes([48, 0x2a, 0x12, 2]) + struct.pack('<HH', 9, 0) +
          bytes(rng.randrange(256) for _ in range(300)))
    write('seeds/codec', 'extremes.bin', bytes([20, 0, 0, 3]) + struct.pack('<HHH', 3, 66, 8) +
          (b'\x00' * 64 + b'\xff' * 64 + b'\x77' * 32 + b'\x88' * 32))


if __name__ == '__main__':
    wav_seeds()
    vox_seeds()
    codec_seeds()
    for folder in ('regressions/wav', 'regressions/vox', 'regressions/codec'):
        os.makedirs(os.path.join(HERE, folder), exist_ok=True)
