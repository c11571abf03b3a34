#!/usr/bin/python3
"""How often the file-kind guess and --variant auto are right on the VOX files people have.

Makes a corpus of VOX files of known kind in a temporary folder (tones 100 Hz-3.4 kHz at -1, -6
and -20 dB, sweeps, speech from espeak-ng at 0 to -40 dB and clipped, silence with clicks, speech
after up to 60 s of silence, noise), each coded as ADPCM by this project's wav2vox (Dialogic's and
the rounded reconstruction), by sox and by sndfile-convert (both rounded), and as 8-bit PCM by sox
and by sndfile-convert. Then, for every grisp binary named:

- the guess (`grisp classify`): the files guessed wrong, by kind of material, from the files and
  through a pipe;
- `--variant auto` (`grisp vox2wav -b 16`): the ADPCM files on which it took the other
  reconstruction, counted over the files whose two decodings differ by more than a steady offset
  below one 8-bit step (on the others the choice cannot be heard);
- with two binaries, the files on which their guesses differ, and how often they differ on random
  bytes (files of no true kind).

Usage: bench/guess-corpus.py [--keep DIR] [--random N] GRISP [GRISP...]
Deterministic: the same corpus every run (sox -R, fixed seeds).
"""
import argparse
import array
import concurrent.futures
import os
import random
import shutil
import subprocess
import sys
import tempfile
import wave

RATE = 8000
TEXTS = [
    "Please leave a message after the tone.",
    "Your call is important to us. Please stay on the line and the next available agent will answer.",
    "Press one for sales, two for support, or stay on the line for the operator.",
    "The number you have dialled is not in service. Please check the number and try again.",
]


def run(command, **kwargs):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kwargs)


def sox(*args):
    run(["sox", "-R", "-V0", *args])


def write_wav(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(array.array("h", samples).tobytes())


def read_wav16(path):
    with wave.open(path, "rb") as w:
        data = array.array("h")
        data.frombytes(w.readframes(w.getnframes()))
        return data


def sources(work):
    """(name, kind of material, command that makes work/name.wav) for every source."""
    out = []
    for f in (100, 150, 200, 250, 300, 500, 700, 1000, 1500, 2000, 2500, 3000, 3400):
        for db in (-1, -6, -20):
            out.append((f"tone-{f}hz{db}db", "tone", ("synth", 3, f, db)))
    for a, b in ((100, 3400), (3400, 100)):
        for db in (-1, -6, -20):
            out.append((f"sweep-{a}-{b}{db}db", "sweep", ("sweep", a, b, db)))
    for i in range(len(TEXTS)):
        for db in (0, -6, -20, -30, -40):
            out.append((f"speech{i}{db}db", "speech", ("speech", i, db)))
        out.append((f"speech{i}-clipped", "clipped speech", ("speech", i, 12)))
    for i, db in ((0, -6), (1, -30), (2, -1)):
        out.append((f"speech{i}-long{db}db", "long speech", ("long", i, db)))
    for f, db in ((200, -6), (1000, -20)):
        out.append((f"tone-long-{f}hz{db}db", "long tone", ("longtone", f, db)))
    for seconds in (5, 17, 30, 60):
        out.append((f"silence{seconds}s-speech", "leading silence", ("lead", seconds % len(TEXTS), seconds)))
    for n, seconds in ((0, 4), (3, 4), (8, 10), (2, 30)):
        out.append((f"silence{seconds}s-{n}clicks", "silence with clicks", ("clicks", n, seconds)))
    for colour in ("whitenoise", "pinknoise", "brownnoise"):
        for db in (-6, -20):
            out.append((f"{colour}{db}db", "noise", ("noise", colour, db)))
    return out


def make_source(work, name, recipe):
    target = os.path.join(work, name + ".wav")
    what = recipe[0]
    if what == "synth":
        _, f, db = recipe[1:]
        sox("-n", "-r", str(RATE), "-c", "1", "-b", "16", target, "synth", "3", "sine", str(f), "gain", str(db))
    elif what == "sweep":
        a, b, db = recipe[1:]
        sox("-n", "-r", str(RATE), "-c", "1", "-b", "16", target, "synth", "4", "sine", f"{a}-{b}", "gain", str(db))
    elif what in ("speech", "lead"):
        i, level = recipe[1:]
        raw = target + ".espeak.wav"
        run(["espeak-ng", "-w", raw, TEXTS[i]])
        gain = ["gain", "-n", str(level)] if what == "speech" and level <= 0 else ["gain", "-n", "0", "gain", str(level)]
        pad = ["pad", str(level), "0"] if what == "lead" else []
        if what == "lead":
            gain = ["gain", "-n", "-3"]
        sox(raw, "-r", str(RATE), "-c", "1", "-b", "16", target, *gain, *pad)
        os.remove(raw)
    elif what == "long":
        i, db = recipe[1:]
        raw = target + ".espeak.wav"
        run(["espeak-ng", "-w", raw, TEXTS[i]])
        # Six times over with a pause between: half a minute or more, longer than the guess's
        # start, so the stretches from the rest of the file count.
        sox(raw, "-r", str(RATE), "-c", "1", "-b", "16", target, "gain", "-n", str(db), "pad", "0", "1.5",
            "repeat", "5")
        os.remove(raw)
    elif what == "longtone":
        f, db = recipe[1:]
        sox("-n", "-r", str(RATE), "-c", "1", "-b", "16", target, "synth", "30", "sine", str(f), "gain", str(db))
    elif what == "clicks":
        n, seconds = recipe[1:]
        rnd = random.Random(n * 1000 + seconds)
        samples = [0] * (seconds * RATE)
        for _ in range(n):
            at = rnd.randrange(100, len(samples) - 100)
            for k, v in enumerate((12000, -20000, 9000, -4000, 1500)):
                samples[at + k] = v
        write_wav(target, samples)
    elif what == "noise":
        colour, db = recipe[1:]
        sox("-n", "-r", str(RATE), "-c", "1", "-b", "16", target, "synth", "3", colour, "gain", str(db))
    return target


def codings(grisp):
    """(suffix, kind, reconstruction or None, command from wav to vox)."""
    return [
        ("grisp-dialogic", "ADPCM", "dialogic", lambda w, v: run([grisp, "wav2vox", w, "-o", v])),
        ("grisp-rounded", "ADPCM", "rounded", lambda w, v: run([grisp, "wav2vox", "--variant", "rounded", w, "-o", v])),
        ("sox", "ADPCM", "rounded", lambda w, v: sox(w, "-t", "vox", v)),
        ("sndfile", "ADPCM", "rounded", lambda w, v: run(["sndfile-convert", w, v])),
        ("sox-pcm", "PCM", None, lambda w, v: sox(w, "-t", "raw", "-e", "unsigned-integer", "-b", "8", v)),
        ("sndfile-pcm", "PCM", None, lambda w, v: run(["sndfile-convert", "-pcmu8", w, v.replace(".vox", ".raw")])
         or os.rename(v.replace(".vox", ".raw"), v)),
    ]


def make_corpus(work, grisp, jobs):
    files = []  # (path, material, kind, reconstruction)
    srcs = sources(work)
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        wavs = list(pool.map(lambda s: make_source(work, s[0], s[2]), srcs))
        tasks = []
        for (name, material, _), wav in zip(srcs, wavs):
            for suffix, kind, variant, code in codings(grisp):
                vox = os.path.join(work, f"{name}.{suffix}.vox")
                files.append((vox, material, kind, variant))
                tasks.append(pool.submit(code, wav, vox))
        for t in tasks:
            t.result()
    for wav in wavs:
        os.remove(wav)
    return files


def classify(grisp, paths):
    guesses = {}
    for i in range(0, len(paths), 200):
        out = subprocess.run([grisp, "classify", *paths[i:i + 200]], check=True, capture_output=True, text=True).stdout
        for line in out.splitlines():
            path, _, guess = line.rpartition(": ")
            guesses[path] = guess
    return guesses


def decode_all(grisp, paths, variant, folder, jobs):
    os.makedirs(folder, exist_ok=True)
    run([grisp, "vox2wav", "-m", "adpcm", "-b", "16", "--variant", variant, "-j", str(jobs), "-o", folder + "/", *paths])


def audible_difference(a, b):
    """Whether two 16-bit decodings differ by more than a steady offset below one 8-bit step (256).

    A steady offset is a difference that, after the first quarter second (where the decoders
    settle), stays within half a step of its own mean, and that mean is below a step: such files
    sound the same either way, so the choice is not put to the test on them.
    """
    diff = [x - y for x, y in zip(a, b)]
    if not any(abs(d) >= 256 for d in diff):
        return False
    rest = diff[RATE // 4:] or diff
    mean = sum(rest) / len(rest)
    steady = abs(mean) < 256 and all(abs(d - mean) <= 128 for d in rest)
    return not steady


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("grisp", nargs="+")
    parser.add_argument("--keep", help="make the corpus in this folder and keep it")
    parser.add_argument("--random", type=int, default=2000, help="random files for the agreement figure")
    parser.add_argument("-j", type=int, default=min(8, os.cpu_count() or 1))
    args = parser.parse_args()
    binaries = [os.path.realpath(g) for g in args.grisp]
    for tool in ("sox", "sndfile-convert", "espeak-ng"):
        if not shutil.which(tool):
            sys.exit(f"guess-corpus: {tool} is not installed")
    work = args.keep or tempfile.mkdtemp(prefix="guess-corpus.")
    os.makedirs(work, exist_ok=True)
    try:
        files = make_corpus(work, binaries[-1], args.j)
        paths = [f[0] for f in files]
        adpcm = [f for f in files if f[2] == "ADPCM"]
        print(f"corpus: {len(files)} files ({len(adpcm)} ADPCM, {len(files) - len(adpcm)} PCM) in {work}")
        # Which ADPCM files the choice of reconstruction matters for.
        decode_all(binaries[-1], [f[0] for f in adpcm], "dialogic", os.path.join(work, "dec-dialogic"), args.j)
        decode_all(binaries[-1], [f[0] for f in adpcm], "rounded", os.path.join(work, "dec-rounded"), args.j)
        wav_of = lambda folder, p: os.path.join(work, folder, os.path.basename(p)[:-4] + ".wav")
        mattering = []
        for f in adpcm:
            a = read_wav16(wav_of("dec-dialogic", f[0]))
            b = read_wav16(wav_of("dec-rounded", f[0]))
            if audible_difference(a, b):
                mattering.append(f)
        all_guesses = []
        for grisp in binaries:
            guesses = classify(grisp, paths)
            all_guesses.append(guesses)
            wrong = [f for f in files if guesses[f[0]] != f[2]]
            print(f"\n{grisp}")
            print(f"  guess wrong on {len(wrong)} of {len(files)} files ({100.0 * len(wrong) / len(files):.1f} in 100)")
            by = {}
            for f in wrong:
                by.setdefault((f[1], f[2]), []).append(os.path.basename(f[0]))
            for (material, kind), names in sorted(by.items()):
                print(f"    {kind} {material}: {len(names)}: {' '.join(names)}")
            # The same files through a pipe: judged on what the guess holds of their start.
            piped = {}
            def through_pipe(p):
                with open(p, "rb") as f:
                    out = subprocess.run([grisp, "classify", "/dev/stdin"], input=f.read(),
                                         capture_output=True).stdout.decode()
                return p, out.rpartition(": ")[2].strip()
            with concurrent.futures.ThreadPoolExecutor(args.j) as pool:
                piped = dict(pool.map(through_pipe, paths))
            pipe_wrong = [f for f in files if piped[f[0]] != f[2]]
            print(f"  through a pipe: guess wrong on {len(pipe_wrong)} of {len(files)} files"
                  + "".join(f"\n    {os.path.basename(f[0])}" for f in pipe_wrong))
            auto = os.path.join(work, "dec-auto")
            shutil.rmtree(auto, ignore_errors=True)
            decode_all(grisp, [f[0] for f in mattering], "auto", auto, args.j)
            chose_wrong = []
            for f in mattering:
                with open(wav_of("dec-auto", f[0]), "rb") as got, open(wav_of("dec-" + f[3], f[0]), "rb") as right:
                    if got.read() != right.read():
                        chose_wrong.append(f)
            right = len(mattering) - len(chose_wrong)
            print(f"  --variant auto right on {right} of {len(mattering)} files where the choice matters "
                  f"({100.0 * right / max(1, len(mattering)):.1f} in 100)")
            for f in chose_wrong:
                print(f"    wrong: {os.path.basename(f[0])}")
        if len(binaries) >= 2:
            old, new = all_guesses[0], all_guesses[-1]
            kinds = {f[0]: f[2] for f in files}
            differ = [p for p in paths if old[p] != new[p]]
            old_right = [p for p in differ if old[p] == kinds[p]]
            print(f"\nguesses differ on {len(differ)} files; the first binary was right on {len(old_right)} of them")
            for p in old_right:
                print(f"    first right, last wrong: {os.path.basename(p)}")
            rnd = random.Random(20)
            folder = os.path.join(work, "random")
            os.makedirs(folder, exist_ok=True)
            names = []
            for i in range(args.random):
                size = rnd.choice((1024, 4096, 16384, 65536, 300000))
                name = os.path.join(folder, f"r{i}.vox")
                with open(name, "wb") as out:
                    out.write(rnd.randbytes(size))
                names.append(name)
            a, b = classify(binaries[0], names), classify(binaries[-1], names)
            n = sum(a[p] != b[p] for p in names)
            print(f"on {len(names)} files of random bytes the guesses differ on {n} "
                  f"({sum(b[p] == 'PCM' for p in names)} PCM by the last, {sum(a[p] == 'PCM' for p in names)} by the first)")
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
