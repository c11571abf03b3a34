"""What the Python tests share: the module from the install under test, the command line beside
it, and files of every kind made by sox, espeak-ng and grisp itself."""
import os
import pathlib
import re
import subprocess
import wave

import numpy as np
import pytest

import grisp

CLI = os.environ.get("GRISP_CLI", "grisp")


def pytest_sessionstart(session):
    # The module must be the installed one, not a copy some other path provides.
    wanted = os.environ.get("GRISP_MODULE_DIR")
    if wanted:
        found = pathlib.Path(grisp.__file__).resolve().parent
        assert found == pathlib.Path(wanted).resolve(), f"grisp loaded from {found}, not {wanted}"


def run_cli(*args, check=True):
    """Runs grisp with args; returns (status, stdout bytes, stderr text)."""
    done = subprocess.run([CLI, *map(str, args)], capture_output=True)
    if check and done.returncode != 0:
        raise AssertionError(f"grisp {' '.join(map(str, args))}: {done.stderr.decode(errors='replace')}")
    return done.returncode, done.stdout, done.stderr.decode(errors="surrogateescape")


def usage_choices(command, flag):
    """The values the command line's usage lists for flag (such as -m adpcm|pcm|auto), or None."""
    _, out, err = run_cli(command, "--help", check=False)
    match = re.search(re.escape(flag) + r" ([a-z0-9]+(?:\|[a-z0-9]+)+)\]", out.decode() + err)
    return match.group(1).split("|") if match else None


def wav_samples(path):
    """The samples of a 16-bit mono WAV file."""
    with wave.open(str(path), "rb") as wav:
        assert wav.getsampwidth() == 2 and wav.getnchannels() == 1, f"{path} is not 16-bit mono"
        return np.frombuffer(wav.readframes(wav.getnframes()), dtype="<i2")


def sox(*args):
    subprocess.run(["sox", "-V1", *map(str, args)], check=True)


# sox's raw output options for each kind of headerless file the command line may take; a kind
# the command line lists that is missing here fails the table tests, so the table grows with it.
RAW_KINDS = {
    "adpcm": ["-t", "vox"],  # sox codes ADPCM the rounded way
    "pcm": ["-t", "raw", "-e", "unsigned-integer", "-b", "8"],
    "ulaw": ["-t", "raw", "-e", "mu-law", "-b", "8"],
    "alaw": ["-t", "raw", "-e", "a-law", "-b", "8"],
    "sln": ["-t", "raw", "-e", "signed-integer", "-b", "16", "-L"],
    "gsm": ["-t", "gsm"],
}


# ffmpeg's raw output formats for the kinds it writes, and libsndfile's VOX ADPCM: other makers'
# files beside sox's.
FFMPEG_KINDS = {
    "pcm": ["-f", "u8"],
    "ulaw": ["-f", "mulaw"],
    "alaw": ["-f", "alaw"],
    "sln": ["-f", "s16le"],
    "gsm": ["-c:a", "libgsm", "-f", "gsm"],
}


@pytest.fixture(scope="session")
def sources(tmp_path_factory):
    """16-bit mono WAV files at 8000 per second: speech at two levels, a tone, noise, a word in
    silence, a file of an odd number of samples, and a few samples."""
    folder = tmp_path_factory.mktemp("sources")
    speech = folder / "speech-raw.wav"
    subprocess.run(["espeak-ng", "-w", str(speech), "Please hold while we connect your call, thank you."],
                   check=True)
    made = {}

    def make(name, *effects, source=None):
        path = folder / f"{name}.wav"
        if source is None:
            sox("-n", "-r", 8000, "-b", 16, "-c", 1, path, *effects)
        else:
            sox(source, "-r", 8000, "-b", 16, "-c", 1, path, *effects)
        made[name] = path

    make("speech", "rate", "-h", 8000, source=speech)
    make("speech-quiet", "rate", "-h", 8000, "vol", -30, "dB", source=speech)
    make("speech-loud", "rate", "-h", 8000, "vol", 12, "dB", source=speech)
    make("tone", "synth", 1.5, "sine", 697, "sine", 1209, "remix", "1", "vol", 0.5)
    make("noise", "synth", 1, "whitenoise", "vol", 0.3)
    make("word-in-silence", "pad", 2, 1, "rate", "-h", 8000, source=speech)
    make("odd", "synth", 0.2001, "sine", 300)
    make("short", "synth", 0.01, "sine", 1000)
    return made


@pytest.fixture(scope="session")
def voice_files(sources, tmp_path_factory):
    """Headerless files of every kind the command line's vox2wav -m lists, from each source: sox
    makes each kind, grisp wav2vox makes ADPCM its own (Dialogic) way too; ffmpeg and libsndfile
    make those they write from a few. Maps a name to (kind, path)."""
    kinds = [k for k in usage_choices("vox2wav", "-m") if k != "auto"]
    missing = [k for k in kinds if k not in RAW_KINDS]
    assert not missing, f"no maker for the kinds {missing} that vox2wav -m lists"
    folder = tmp_path_factory.mktemp("voice")
    files = {}
    for name, wav in sources.items():
        for kind in kinds:
            path = folder / f"{name}.sox.{kind}"
            sox(wav, *RAW_KINDS[kind], path)
            files[path.name] = (kind, path)
        path = folder / f"{name}.grisp.vox"
        run_cli("wav2vox", wav, path)
        files[path.name] = ("adpcm", path)
    for name in ("speech", "tone", "short"):
        wav = sources[name]
        for kind in (k for k in kinds if k in FFMPEG_KINDS):
            path = folder / f"{name}.ffmpeg.{kind}"
            subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", str(wav),
                            *FFMPEG_KINDS[kind], str(path)], check=True)
            files[path.name] = (kind, path)
        path = folder / f"{name}.sndfile.vox"
        subprocess.run(["sndfile-convert", str(wav), str(path)], check=True, stdout=subprocess.DEVNULL)
        files[path.name] = ("adpcm", path)
    return files
