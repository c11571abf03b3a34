#!/usr/bin/env python3
"""How often the file-kind guess and --variant auto are right, on corpora unlike the ones tuned on.

Makes, in a temporary folder and the same every run (fixed seeds, sox -R), these corpora:

- ordinary: VOX files as people keep them, each source coded six ways (ADPCM by this program's
  wav2vox under both reconstructions, by sox and by sndfile-convert; 8-bit PCM by sox and by
  ffmpeg): other voices and languages (espeak-ng), hum, DC, telephone band, compression, speech
  in noise, noise, DTMF, call-progress tones, music, one word in long silence, glitches, short
  files, loud and clipped speech. Its sources are split in two halves: "tuning" (even sources)
  and "held-out" (odd sources), on which nothing was tuned.
- kinds: every fifth ordinary source coded in all six telephony codings, each by two tools: ADPCM
  (sox, this program), PCM, mu-law, A-law, 16-bit linear and GSM (sox and ffmpeg).
- fixed: the classes of file the guess once got wrong, as fixed cases: PCM files under 1024 bytes,
  ADPCM of speech clipped hard at full scale, full-scale square beeps in PCM, ADPCM after PCM
  bytes, ADPCM of 1000-1024 bytes, speech after long silence, pink noise; and files of no kind
  (text, compressed data, random bytes), which should be UNKNOWN.

For every grisp binary named it prints, per corpus (and per half) and per category, the files
guessed wrong (`grisp classify`), the same from a pipe, and the ADPCM files on which
`--variant auto` took the other reconstruction, counted where the two decodings differ audibly.
With two binaries it also lists the files whose guess differs. Where a binary can decode the
guessed kind (-m), the kinds corpus also checks the guessed decoding against sox's.

Usage: bench/kind-corpora.py [--keep DIR] [--corpus ordinary,kinds,fixed] [-j N] GRISP [GRISP...]
"""
import argparse
import array
import concurrent.futures
import gzip
import bz2
import lzma
import os
import random
import shutil
import subprocess
import sys
import tempfile
import wave
import zlib

RATE = 8000

# (espeak-ng voice, sentence): other voices and languages than the tuned corpus's one voice.
VOICES = [
    ("en-us", "Thank you for calling. All of our agents are busy, please hold."),
    ("en-gb", "Your balance is forty two pounds and seventeen pence."),
    ("en-us+f3", "To repeat these options, press the star key."),
    ("en-gb-scotland", "The office is closed. Our hours are nine to five, Monday to Friday."),
    ("en-us+m3", "Please enter your account number followed by the hash key."),
    ("de", "Bitte hinterlassen Sie eine Nachricht nach dem Signalton."),
    ("fr-fr", "Veuillez patienter, votre correspondant va vous répondre."),
    ("es", "Gracias por llamar. Por favor, espere en la línea."),
    ("it", "Il numero selezionato non è al momento raggiungibile."),
    ("pt-br", "Para falar com um atendente, digite zero."),
    ("nl", "U bent verbonden met de voicemail van de afdeling verkoop."),
    ("sv", "Tack för ditt samtal, vi återkommer så snart som möjligt."),
    ("pl", "Proszę czekać na połączenie z konsultantem."),
    ("ru", "Абонент временно недоступен, перезвоните позже."),
    ("cmn", "您好，欢迎致电客户服务中心，请稍候。"),
    ("ja", "お電話ありがとうございます。"),
    ("hi", "कृपया लाइन पर बने रहें।"),
    ("ar", "شكرا لاتصالك، يرجى الانتظار."),
    ("tr", "Lütfen bekleyiniz, görüşmeniz kaydedilmektedir."),
    ("fi", "Puhelunne on meille tärkeä, olkaa hyvä ja odottakaa."),
    ("en-us+f5", "Press one for English. Press two for Spanish."),
    ("vi", "Xin vui lòng giữ máy."),
]


def run(command, **kwargs):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kwargs)


def sox(*args):
    run(["sox", "-R", "-V0", *args])


def write_wav(path, samples, rate=RATE):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(array.array("h", [max(-32768, min(32767, int(s))) for s in samples]).tobytes())


def read_wav16(path):
    with wave.open(path, "rb") as w:
        data = array.array("h")
        data.frombytes(w.readframes(w.getnframes()))
        return data


def speech_wav(work, name, voice, text, speed=160, pitch=50):
    raw = os.path.join(work, name + ".espeak.wav")
    run(["espeak-ng", "-v", voice, "-s", str(speed), "-p", str(pitch), "-w", raw, text])
    return raw


def ordinary_sources():
    """(name, category, recipe) for the ordinary corpus, in a fixed order."""
    out = []
    rnd = random.Random(30)
    for i, (voice, text) in enumerate(VOICES):
        for db in (-3, -18):
            out.append((f"voice{i}-{voice}{db}db", "voices and languages", ("speech", voice, text, db, [])))
        out.append((f"voice{i}-{voice}-fast", "voices and languages",
                    ("speech", voice, text, -8, ["speed", "1.15"])))
    for i in range(12):
        voice, text = VOICES[i]
        hz = 50 if i % 2 else 60
        out.append((f"hum{hz}-{i}", "hum", ("hum", voice, text, -6, hz, (-30, -20, -12)[i % 3])))
    for i in range(12):
        voice, text = VOICES[(i + 5) % len(VOICES)]
        out.append((f"dc{i}", "DC", ("speech", voice, text, -10, ["dcshift", str((0.05, -0.08, 0.15, -0.2)[i % 4])])))
    for i in range(12):
        voice, text = VOICES[(i + 9) % len(VOICES)]
        out.append((f"phone{i}", "telephone band",
                    ("speech", voice, text, (-3, -12, -24)[i % 3], ["sinc", "300-3400"])))
    for i in range(12):
        voice, text = VOICES[(i + 3) % len(VOICES)]
        out.append((f"compand{i}", "compression",
                    ("speech", voice, text, -20, ["compand", "0.02,0.2", "6:-70,-60,-20", "-5", "-90", "0.1"])))
    for i in range(14):
        voice, text = VOICES[(i + 7) % len(VOICES)]
        colour = ("whitenoise", "pinknoise", "brownnoise")[i % 3]
        out.append((f"noisy{i}-{colour}", "speech in noise", ("noisy", voice, text, -6, colour, (-40, -25, -15)[i % 3])))
    for i in range(10):
        colour = ("whitenoise", "pinknoise", "brownnoise", "tpdfnoise")[i % 4]
        out.append((f"noise{i}-{colour}", "noise", ("noise", colour, (-3, -10, -30)[i % 3], 2 + i % 3)))
    for i in range(14):
        digits = "".join(rnd.choice("0123456789*#") for _ in range(4 + i % 8))
        out.append((f"dtmf{i}", "DTMF", ("dtmf", digits, (-6, -12, -20)[i % 3], i)))
    tones = [
        ("dial", [(350, 440, 4.0, 0)]),
        ("ringback", [(440, 480, 2.0, 4.0)] * 2),
        ("busy", [(480, 620, 0.5, 0.5)] * 5),
        ("reorder", [(480, 620, 0.25, 0.25)] * 8),
        ("uk-ring", [(400, 450, 0.4, 0.2), (400, 450, 0.4, 2.0)] * 2),
        ("sit", [(913.8, 0, 0.274, 0), (1370.6, 0, 0.274, 0), (1776.7, 0, 0.38, 1.0)]),
        ("callwaiting", [(440, 0, 0.3, 9.7)]),
        ("eu-dial", [(425, 0, 3.0, 0)]),
    ]
    for i, (name, parts) in enumerate(tones):
        for db in (-6, -20):
            out.append((f"tone-{name}{db}db", "call-progress tones", ("progress", parts, db)))
    for i in range(14):
        out.append((f"music{i}", "music", ("music", i, (-3, -12)[i % 2])))
    for i in range(12):
        voice, text = VOICES[(i * 5) % len(VOICES)]
        out.append((f"word-in-silence{i}", "one word in long silence",
                    ("word", voice, text.split()[0], (8, 20, 35, 50)[i % 4], (-6, -24)[i % 2])))
    for i in range(12):
        voice, text = VOICES[(i * 3 + 1) % len(VOICES)]
        out.append((f"glitch{i}", "glitches", ("glitch", voice, text, -6, i)))
    for i in range(22):
        voice, text = VOICES[(i * 7) % len(VOICES)]
        # 100 to 1023 bytes of PCM (half that much of ADPCM).
        n = 100 + (i * 97) % 924
        out.append((f"short{i}-{n}", "short files", ("short", voice, text, (-3, -20)[i % 2], n)))
    for i in range(12):
        voice, text = VOICES[(i * 5 + 2) % len(VOICES)]
        out.append((f"loud{i}", "loud and clipped speech", ("speech", voice, text, 0, ["gain", str((6, 15, 22, 30)[i % 4])])))
    return out


def make_ordinary_source(work, name, recipe, rate):
    target = os.path.join(work, name + ".wav")
    what = recipe[0]
    fmt = ["-r", str(rate), "-c", "1", "-b", "16"]
    if what == "speech":
        voice, text, db, effects = recipe[1:]
        raw = speech_wav(work, name, voice, text)
        sox(raw, *fmt, target, "gain", "-n", str(min(db, 0)), *effects, "pad", "0.3", "0.3")
    elif what == "hum":
        voice, text, db, hz, humdb = recipe[1:]
        raw = speech_wav(work, name, voice, text)
        speech = target + ".speech.wav"
        sox(raw, *fmt, speech, "gain", "-n", str(db), "pad", "0.5", "0.5")
        seconds = float(subprocess.run(["soxi", "-D", speech], capture_output=True, text=True).stdout)
        hum = target + ".hum.wav"
        sox("-n", *fmt, hum, "synth", f"{seconds:.3f}", "sine", str(hz), "sine", str(3 * hz), "remix", "1-2",
            "gain", str(humdb))
        sox("-m", speech, hum, target)
        os.remove(speech)
        os.remove(hum)
    elif what == "noisy":
        voice, text, db, colour, noisedb = recipe[1:]
        raw = speech_wav(work, name, voice, text)
        speech = target + ".speech.wav"
        sox(raw, *fmt, speech, "gain", "-n", str(db), "pad", "0.5", "0.5")
        seconds = float(subprocess.run(["soxi", "-D", speech], capture_output=True, text=True).stdout)
        noise = target + ".noise.wav"
        sox("-n", *fmt, noise, "synth", f"{seconds:.3f}", colour, "gain", str(noisedb))
        sox("-m", speech, noise, target)
        os.remove(speech)
        os.remove(noise)
    elif what == "noise":
        colour, db, seconds = recipe[1:]
        sox("-n", *fmt, target, "synth", str(seconds), colour, "gain", str(db))
    elif what == "dtmf":
        digits, db, seed = recipe[1:]
        rows = {"1": (697, 1209), "2": (697, 1336), "3": (697, 1477), "4": (770, 1209), "5": (770, 1336),
                "6": (770, 1477), "7": (852, 1209), "8": (852, 1336), "9": (852, 1477), "*": (941, 1209),
                "0": (941, 1336), "#": (941, 1477)}
        rnd = random.Random(seed)
        parts = []
        for k, d in enumerate(digits):
            lo, hi = rows[d]
            part = f"{target}.{k}.wav"
            on = rnd.choice((0.05, 0.08, 0.1, 0.2))
            sox("-n", *fmt, part, "synth", str(on), "sine", str(lo), "sine", str(hi), "remix", "1-2", "gain", str(db),
                "pad", "0", str(rnd.choice((0.05, 0.1, 0.3))))
            parts.append(part)
        sox(*parts, target, "pad", "0.2", "0.2")
        for p in parts:
            os.remove(p)
    elif what == "progress":
        parts, db = recipe[1:]
        files = []
        for k, (f1, f2, on, off) in enumerate(parts):
            part = f"{target}.{k}.wav"
            synth = ["sine", str(f1)] + (["sine", str(f2), "remix", "1-2"] if f2 else [])
            sox("-n", *fmt, part, "synth", str(on), *synth, "gain", str(db), "pad", "0", str(off))
            files.append(part)
        if len(files) == 1:
            os.rename(files[0], target)
        else:
            sox(*files, target)
            for p in files:
                os.remove(p)
    elif what == "music":
        i, db = recipe[1:]
        rnd = random.Random(1000 + i)
        notes = []
        scale = [0, 2, 4, 5, 7, 9, 11, 12]
        for k in range(10 + i % 6):
            part = f"{target}.{k}.wav"
            base = 220 * 2 ** (rnd.choice(scale) / 12)
            shape = ("pluck", "sine", "square", "triangle", "sawtooth")[(i + k) % 5]
            chord = ["synth", str(rnd.choice((0.2, 0.3, 0.5))), shape, f"{base:.1f}", shape, f"{base * 1.26:.1f}",
                     shape, f"{base * 1.5:.1f}", "remix", "1-3", "fade", "0.01", "-0", "0.05"]
            sox("-n", *fmt, part, *chord)
            notes.append(part)
        sox(*notes, target, "gain", "-n", str(db))
        for p in notes:
            os.remove(p)
    elif what == "word":
        voice, word, seconds, db = recipe[1:]
        raw = speech_wav(work, name, voice, word)
        sox(raw, *fmt, target, "gain", "-n", str(db), "pad", str(seconds), str(seconds / 3))
    elif what == "glitch":
        voice, text, db, seed = recipe[1:]
        raw = speech_wav(work, name, voice, text)
        clean = target + ".clean.wav"
        sox(raw, *fmt, clean, "gain", "-n", str(db), "pad", "0.3", "0.3")
        samples = list(read_wav16(clean))
        os.remove(clean)
        rnd = random.Random(seed)
        for _ in range(3 + seed % 5):
            at = rnd.randrange(0, len(samples) - 400)
            kind = rnd.choice(("spike", "dropout", "burst"))
            if kind == "spike":
                samples[at] = rnd.choice((32767, -32768))
            elif kind == "dropout":
                for k in range(at, at + rnd.randrange(40, 400)):
                    samples[k] = 0
            else:
                for k in range(at, at + rnd.randrange(10, 80)):
                    samples[k] = rnd.randrange(-32768, 32768)
        write_wav(target, samples, rate)
    elif what == "short":
        voice, text, db, n = recipe[1:]
        raw = speech_wav(work, name, voice, text)
        full = target + ".full.wav"
        sox(raw, *fmt, full, "gain", "-n", str(db))
        samples = read_wav16(full)
        os.remove(full)
        start = min(len(samples) // 3, max(0, len(samples) - n))
        write_wav(target, samples[start:start + n], rate)
    return target


def ordinary_codings(grisp):
    """(suffix, kind, reconstruction or None, command from wav to vox)."""
    return [
        ("grisp-dialogic", "ADPCM", "dialogic", lambda w, v: run([grisp, "wav2vox", w, "-o", v])),
        ("grisp-rounded", "ADPCM", "rounded", lambda w, v: run([grisp, "wav2vox", "--variant", "rounded", w, "-o", v])),
        ("sox", "ADPCM", "rounded", lambda w, v: sox(w, "-t", "vox", v)),
        ("sndfile", "ADPCM", "rounded", lambda w, v: run(["sndfile-convert", w, v])),
        ("sox-pcm", "PCM", None, lambda w, v: sox(w, "-t", "raw", "-e", "unsigned-integer", "-b", "8", v)),
        ("ffmpeg-pcm", "PCM", None, lambda w, v: ffmpeg(w, "u8", "pcm_u8", v)),
    ]


def ffmpeg(wav, fmt, codec, out):
    run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", wav, "-ac", "1", "-c:a", codec, "-f", fmt, out])


def kind_codings(grisp):
    return [
        ("sox", "ADPCM", "rounded", lambda w, v: sox(w, "-t", "vox", v)),
        ("grisp", "ADPCM", "dialogic", lambda w, v: run([grisp, "wav2vox", w, "-o", v])),
        ("sox-pcm", "PCM", None, lambda w, v: sox(w, "-t", "raw", "-e", "unsigned-integer", "-b", "8", v)),
        ("ffmpeg-pcm", "PCM", None, lambda w, v: ffmpeg(w, "u8", "pcm_u8", v)),
        ("sox-ul", "ULAW", None, lambda w, v: sox(w, "-t", "ul", v)),
        ("ffmpeg-ul", "ULAW", None, lambda w, v: ffmpeg(w, "mulaw", "pcm_mulaw", v)),
        ("sox-al", "ALAW", None, lambda w, v: sox(w, "-t", "al", v)),
        ("ffmpeg-al", "ALAW", None, lambda w, v: ffmpeg(w, "alaw", "pcm_alaw", v)),
        ("sox-sln", "SLN", None, lambda w, v: sox(w, "-t", "raw", "-e", "signed-integer", "-b", "16", "-L", v)),
        ("ffmpeg-sln", "SLN", None, lambda w, v: ffmpeg(w, "s16le", "pcm_s16le", v)),
        ("sox-gsm", "GSM", None, lambda w, v: sox(w, "-t", "gsm", v)),
        ("ffmpeg-gsm", "GSM", None, lambda w, v: ffmpeg(w, "gsm", "libgsm", v)),
    ]


# How sox decodes each kind to 16-bit samples, for the check of the guessed decoding.
SOX_TYPE = {
    "ADPCM": ["-t", "vox"],
    "PCM": ["-t", "raw", "-e", "unsigned-integer", "-b", "8", "-c", "1"],
    "ULAW": ["-t", "ul", "-c", "1"],
    "ALAW": ["-t", "al", "-c", "1"],
    "SLN": ["-t", "raw", "-e", "signed-integer", "-b", "16", "-L", "-c", "1"],
    "GSM": ["-t", "gsm"],
}


def make_files(work, sources, codings, rate_of, jobs, prefix=""):
    """Makes every source and codes it every way: [(path, category, kind, reconstruction, half)]."""
    files = []
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        wavs = list(pool.map(lambda s: make_ordinary_source(work, s[0], s[2], rate_of(s[0])), sources))
        tasks = []
        for index, ((name, category, _), wav) in enumerate(zip(sources, wavs)):
            half = "held-out" if index % 2 else "tuning"
            for suffix, kind, variant, code in codings:
                vox = os.path.join(work, f"{prefix}{name}.{suffix}.vox")
                files.append((vox, category, kind, variant, half))
                tasks.append(pool.submit(code, wav, vox))
        for t in tasks:
            t.result()
    for name in os.listdir(work):
        if name.endswith(".espeak.wav"):
            os.remove(os.path.join(work, name))
    return files, wavs


def rate_of(name):
    # A few sources at 6000 per second, the other VOX rate.
    return 6000 if sum(map(ord, name)) % 5 == 0 else RATE


def fixed_cases(work, grisp):
    """The classes once guessed wrong, and files of no kind: [(path, category, kind, variant, half)]."""
    out = []
    rnd = random.Random(31)

    def add(name, category, kind, data, variant=None):
        path = os.path.join(work, name)
        with open(path, "wb") as f:
            f.write(data)
        out.append((path, category, kind, variant, "fixed"))

    def wav_of(name, samples):
        path = os.path.join(work, name + ".wav")
        write_wav(path, samples)
        return path

    def coded(wav, how):
        vox = wav[:-4] + "." + how + ".vox"
        if how == "sox":
            sox(wav, "-t", "vox", vox)
        elif how == "grisp":
            run([grisp, "wav2vox", wav, "-o", vox])
        else:
            sox(wav, "-t", "raw", "-e", "unsigned-integer", "-b", "8", vox)
        with open(vox, "rb") as f:
            data = f.read()
        os.remove(vox)
        return data

    # Speech for the cases below.
    clean = {}
    for i, (voice, text) in enumerate(VOICES[:8]):
        raw = speech_wav(work, f"fx{i}", voice, text)
        wav = os.path.join(work, f"fx{i}.wav")
        sox(raw, "-r", str(RATE), "-c", "1", "-b", "16", wav, "gain", "-n", "-3")
        os.remove(raw)
        clean[i] = wav
    # PCM under 1024 bytes.
    for i in range(12):
        n = (200, 300, 400, 512, 600, 700, 800, 900, 1000, 1023, 256, 333)[i]
        samples = read_wav16(clean[i % 8])
        s = len(samples) // 3
        add(f"short-pcm{i}-{n}.vox", "PCM under 1024 bytes", "PCM", coded(wav_of(f"sp{i}", samples[s:s + n]), "pcm"))
    # ADPCM of speech driven hard into clipping.
    for i in range(8):
        gained = os.path.join(work, f"clip{i}.wav")
        sox(clean[i], gained, "gain", str((15, 18, 22, 26, 30, 34, 20, 24)[i]))
        for how in ("sox", "grisp"):
            add(f"clipped{i}.{how}.vox", "ADPCM of clipped speech", "ADPCM", coded(gained, how),
                "rounded" if how == "sox" else "dialogic")
    # Full-scale square beeps in PCM as a coder without dither writes them: every beep byte 0x00
    # or 0xFF, the pauses 0x80.
    for i, (hz, on, off) in enumerate(((1000, 0.25, 0.25), (500, 0.5, 1.0), (2000, 0.1, 0.4), (800, 1.0, 0.0))):
        data = bytearray()
        period = RATE // hz
        for rep in range(4):
            data += bytes(0x00 if (k % period) < period // 2 else 0xFF for k in range(int(on * RATE)))
            data += bytes([0x80]) * int(off * RATE)
        add(f"square-beeps{i}.pcm.vox", "full-scale square beeps", "PCM", bytes(data))
    # ADPCM after a stretch of PCM bytes (a beep or a header another tool left).
    for i in range(6):
        beep = coded(wav_of(f"bp{i}", [int(12000 * ((k // 4) % 2 * 2 - 1)) for k in range(800 + 400 * i)]), "pcm")
        for how in ("sox", "grisp"):
            add(f"pcm-then-adpcm{i}.{how}.vox", "ADPCM after PCM bytes", "ADPCM", beep + coded(clean[i], how),
                "rounded" if how == "sox" else "dialogic")
    # ADPCM of 1000 to 1024 bytes.
    for i in range(8):
        samples = read_wav16(clean[i])
        s = len(samples) // 4
        n = 2 * (1000 + 3 * i)
        wav = wav_of(f"sa{i}", samples[s:s + n])
        for how in ("sox", "grisp"):
            add(f"adpcm-1k{i}.{how}.vox", "ADPCM of 1000-1024 bytes", "ADPCM", coded(wav, how),
                "rounded" if how == "sox" else "dialogic")
    # Speech after long silence, past the first 32 KiB.
    for i, seconds in enumerate((10, 25, 45, 70)):
        padded = os.path.join(work, f"lead{i}.wav")
        sox(clean[i], padded, "pad", str(seconds), "0", "repeat", "2")
        for how in ("sox", "grisp", "pcm"):
            add(f"silence{seconds}s-speech.{how}.vox", "speech after long silence", "PCM" if how == "pcm" else "ADPCM",
                coded(padded, how), {"sox": "rounded", "grisp": "dialogic"}.get(how))
    # Pink noise, which reaches down below 1 Hz.
    for i, db in enumerate((-6, -12, -20)):
        noise = os.path.join(work, f"pink{i}.wav")
        sox("-n", "-r", str(RATE), "-c", "1", "-b", "16", noise, "synth", "20", "pinknoise", "gain", str(db))
        for how in ("sox", "grisp"):
            add(f"pinknoise{db}db.{how}.vox", "pink noise", "ADPCM", coded(noise, how),
                "rounded" if how == "sox" else "dialogic")
    # Files of no kind.
    texts = []
    for folder in ("/usr/share/common-licenses", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "docs")):
        if os.path.isdir(folder):
            for name in sorted(os.listdir(folder)):
                p = os.path.join(folder, name)
                if os.path.isfile(p):
                    with open(p, "rb") as f:
                        texts.append(f.read())
    texts = [t for t in texts if len(t) > 2000][:10]
    for i, t in enumerate(texts):
        add(f"text{i}.vox", "text", "UNKNOWN", t[:60000])
        add(f"text{i}.gz.vox", "compressed", "UNKNOWN", gzip.compress(t, mtime=0))
    for i, (name, pack) in enumerate((("xz", lzma.compress), ("bz2", bz2.compress), ("zlib", zlib.compress))):
        add(f"wav.{name}.vox", "compressed", "UNKNOWN", pack(open(clean[i], "rb").read()))
    for i, size in enumerate((300, 1024, 5000, 20000, 70000, 300000)):
        add(f"random{i}-{size}.vox", "random bytes", "UNKNOWN", rnd.randbytes(size))
    for wav in list(clean.values()):
        os.remove(wav)
    for name in os.listdir(work):
        if name.endswith(".wav"):
            os.remove(os.path.join(work, name))
    return out


def classify(grisp, paths):
    guesses = {}
    for i in range(0, len(paths), 200):
        out = subprocess.run([grisp, "classify", *paths[i:i + 200]], capture_output=True, text=True).stdout
        for line in out.splitlines():
            path, _, guess = line.rpartition(": ")
            guesses[path] = guess
    return guesses


def through_pipe(grisp, path):
    with open(path, "rb") as f:
        out = subprocess.run([grisp, "classify", "/dev/stdin"], input=f.read(), capture_output=True).stdout.decode()
    return path, out.rpartition(": ")[2].strip()


def decode(grisp, paths, variant, folder, jobs, mode="adpcm"):
    os.makedirs(folder, exist_ok=True)
    subprocess.run([grisp, "vox2wav", "-m", mode, "-b", "16", "--variant", variant, "-j", str(jobs), "-o",
                    folder + "/", *paths], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def audible_difference(a, b):
    """Whether two 16-bit decodings differ by more than a steady offset below one 8-bit step (256)."""
    diff = [x - y for x, y in zip(a, b)]
    if not any(abs(d) >= 256 for d in diff):
        return False
    rest = diff[RATE // 4:] or diff
    mean = sum(rest) / len(rest)
    steady = abs(mean) < 256 and all(abs(d - mean) <= 128 for d in rest)
    return not steady


def wav_name(folder, path):
    return os.path.join(folder, os.path.basename(path)[:-4] + ".wav")


def report_guesses(title, files, guesses, piped):
    """Prints the wrong guesses of a group of files by category; returns (wrong, pipe wrong)."""
    wrong = [f for f in files if guesses.get(f[0]) != f[2]]
    pipe_wrong = [f for f in files if piped.get(f[0]) != f[2]]
    disagree = [f for f in files if piped.get(f[0]) != guesses.get(f[0])]
    print(f"  {title}: guess wrong on {len(wrong)} of {len(files)}; from a pipe {len(pipe_wrong)} "
          f"(file and pipe differ on {len(disagree)})")
    counts = {}
    for f in files:
        counts.setdefault((f[1], f[2]), [0, []])[0] += 1
    for f in wrong:
        counts[(f[1], f[2])][1].append(f"{os.path.basename(f[0])}={guesses.get(f[0])}")
    for (category, kind), (n, names) in sorted(counts.items()):
        line = f"    {kind:7} {category}: {n} files, {len(names)} wrong"
        if names:
            line += ": " + " ".join(names[:12]) + (" ..." if len(names) > 12 else "")
        print(line)
    return len(wrong), len(pipe_wrong)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("grisp", nargs="+")
    parser.add_argument("--keep", help="make the corpora in this folder and keep them")
    parser.add_argument("--corpus", default="ordinary,kinds,fixed")
    parser.add_argument("-j", type=int, default=min(8, os.cpu_count() or 1))
    args = parser.parse_args()
    binaries = [os.path.realpath(g) for g in args.grisp]
    for tool in ("sox", "sndfile-convert", "espeak-ng", "ffmpeg"):
        if not shutil.which(tool):
            sys.exit(f"kind-corpora: {tool} is not installed")
    wanted = set(args.corpus.split(","))
    work = args.keep or tempfile.mkdtemp(prefix="kind-corpora.")
    os.makedirs(work, exist_ok=True)
    coder = binaries[-1]
    try:
        corpora = {}
        sources = ordinary_sources()
        if "ordinary" in wanted:
            folder = os.path.join(work, "ordinary")
            os.makedirs(folder, exist_ok=True)
            corpora["ordinary"], _ = make_files(folder, sources, ordinary_codings(coder), rate_of, args.j)
        if "kinds" in wanted:
            folder = os.path.join(work, "kinds")
            os.makedirs(folder, exist_ok=True)
            picked = sources[::5]
            corpora["kinds"], _ = make_files(folder, picked, kind_codings(coder), lambda n: RATE, args.j, "k-")
        if "fixed" in wanted:
            folder = os.path.join(work, "fixed")
            os.makedirs(folder, exist_ok=True)
            corpora["fixed"] = fixed_cases(folder, coder)
        for name, files in corpora.items():
            kinds = {}
            for f in files:
                kinds[f[2]] = kinds.get(f[2], 0) + 1
            print(f"corpus {name}: {len(files)} files (" + ", ".join(f"{n} {k}" for k, n in sorted(kinds.items()))
                  + f") in {work}/{name}")
        # The ADPCM files on which the reconstruction matters, with the one they were made for.
        adpcm = [f for files in corpora.values() for f in files if f[2] == "ADPCM" and f[3]]
        dec = os.path.join(work, "decoded")
        decode(coder, [f[0] for f in adpcm], "dialogic", os.path.join(dec, "dialogic"), args.j)
        decode(coder, [f[0] for f in adpcm], "rounded", os.path.join(dec, "rounded"), args.j)
        mattering = []
        for f in adpcm:
            try:
                a = read_wav16(wav_name(os.path.join(dec, "dialogic"), f[0]))
                b = read_wav16(wav_name(os.path.join(dec, "rounded"), f[0]))
            except (FileNotFoundError, EOFError, wave.Error):
                continue
            if audible_difference(a, b):
                mattering.append(f)
        all_guesses = []
        for grisp in binaries:
            print(f"\n{grisp}")
            everything = [f for files in corpora.values() for f in files]
            paths = [f[0] for f in everything]
            guesses = classify(grisp, paths)
            with concurrent.futures.ThreadPoolExecutor(args.j) as pool:
                piped = dict(pool.map(lambda p: through_pipe(grisp, p), paths))
            all_guesses.append(guesses)
            for name, files in corpora.items():
                if name == "ordinary":
                    for half in ("tuning", "held-out"):
                        report_guesses(f"ordinary, {half} half", [f for f in files if f[4] == half], guesses, piped)
                    report_guesses("ordinary, both halves, files under 1024 bytes",
                                   [f for f in files if os.path.getsize(f[0]) < 1024], guesses, piped)
                else:
                    report_guesses(name, files, guesses, piped)
            auto = os.path.join(dec, "auto")
            shutil.rmtree(auto, ignore_errors=True)
            decode(grisp, [f[0] for f in mattering], "auto", auto, args.j)
            by = {}
            for f in mattering:
                group = "ordinary " + f[4] if f[4] in ("tuning", "held-out") and "/ordinary/" in f[0] else \
                    ("kinds" if "/kinds/" in f[0] else "fixed")
                right = wav_name(os.path.join(dec, f[3]), f[0])
                try:
                    with open(wav_name(auto, f[0]), "rb") as got, open(right, "rb") as want:
                        ok = got.read() == want.read()
                except FileNotFoundError:
                    ok = False
                entry = by.setdefault(group, [0, []])
                entry[0] += 1
                if not ok:
                    entry[1].append(os.path.basename(f[0]))
            for group, (n, wrong) in sorted(by.items()):
                print(f"  --variant auto, {group}: wrong on {len(wrong)} of {n} files where the choice matters"
                      + (": " + " ".join(wrong[:15]) + (" ..." if len(wrong) > 15 else "") if wrong else ""))
            if "kinds" in corpora:
                # The guessed decoding against sox's, where the guess is right and -m takes the kind.
                right = [f for f in corpora["kinds"] if guesses.get(f[0]) == f[2]]
                out = os.path.join(dec, "guessed")
                shutil.rmtree(out, ignore_errors=True)
                decode(grisp, [f[0] for f in right], "auto", out, args.j, mode="auto")
                same = differ = 0
                names = []
                for f in right:
                    ref = os.path.join(dec, os.path.basename(f[0]) + ".sox.wav")
                    subprocess.run(["sox", "-V0", *SOX_TYPE[f[2]], "-r", str(RATE), f[0], "-b", "16", ref],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    try:
                        a, b = read_wav16(wav_name(out, f[0])), read_wav16(ref)
                    except (FileNotFoundError, EOFError, wave.Error):
                        differ += 1
                        names.append(os.path.basename(f[0]))
                        continue
                    if f[2] == "ADPCM":
                        # sox decodes ADPCM the rounded way; a file auto takes as Dialogic's is
                        # compared under that reconstruction.
                        if f[3] == "dialogic":
                            continue
                    n = min(len(a), len(b))
                    if a[:n] == b[:n] and abs(len(a) - len(b)) <= 1:
                        same += 1
                    else:
                        differ += 1
                        names.append(os.path.basename(f[0]))
                print(f"  kinds: guessed decoding equal to sox's on {same} files, different on {differ}"
                      + (": " + " ".join(names[:15]) if names else ""))
        if len(binaries) >= 2:
            old, new = all_guesses[0], all_guesses[-1]
            everything = [f for files in corpora.values() for f in files]
            differ = [f for f in everything if old.get(f[0]) != new.get(f[0])]
            print(f"\nguesses differ on {len(differ)} files; the first binary was right on "
                  f"{sum(old.get(f[0]) == f[2] for f in differ)} of them, the last on "
                  f"{sum(new.get(f[0]) == f[2] for f in differ)}")
            short = [f for f in differ if os.path.getsize(f[0]) < 1024]
            print(f"  of them under 1024 bytes: {len(short)} (the last right on {sum(new.get(f[0]) == f[2] for f in short)})")
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
