"""The module gives what the command line gives: guess() what classify prints, decode() the
samples vox2wav -b 16 writes, encode() the bytes wav2vox writes, the convert_* functions the
commands' files, on a table of files of every kind the command line lists."""
import os
import subprocess
import sys
import warnings

import numpy as np
import pytest

import grisp
from conftest import CLI, run_cli, sox, usage_choices, wav_samples

DECODE_KINDS = usage_choices("vox2wav", "-m")
# wav2vox names its codings with -e where it writes more than ADPCM.
ENCODE_KINDS = usage_choices("wav2vox", "-e") or ["adpcm"]
DECODE_VARIANTS = usage_choices("vox2wav", "--variant")
ENCODE_VARIANTS = usage_choices("wav2vox", "--variant")


def cli_text(stderr, path):
    """The text of the command line's one message about path."""
    prefix = f"grisp: {path}: "
    assert stderr.startswith(prefix), stderr
    return stderr[len(prefix):].rstrip("\n")


def module_call(call):
    """(samples or bytes, notice or None, error text or None) of a module call."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            value = call()
        except grisp.Error as error:
            assert error.file is None
            return None, None, str(error)
    notices = [str(w.message) for w in caught if issubclass(w.category, grisp.Warning)]
    assert len(notices) <= 1, notices
    return value, notices[0] if notices else None, None


def test_the_command_line_lists_kinds():
    assert "adpcm" in DECODE_KINDS and "pcm" in DECODE_KINDS and "auto" in DECODE_KINDS
    assert "adpcm" in ENCODE_KINDS and DECODE_VARIANTS and ENCODE_VARIANTS


def test_guess_is_what_classify_prints(voice_files, sources, tmp_path):
    odd = {
        "empty": b"",
        "text": b"Minutes of the meeting held on Tuesday.\n" * 100,
        "random": np.random.default_rng(7).integers(0, 256, 20000, dtype=np.uint8).tobytes(),
        "few-bytes": bytes(range(200)),
        "long-silence": b"\x80" * 200000 + b"\x08\x88" * 1000,
    }
    paths = [path for _, path in voice_files.values()] + list(sources.values())
    for name, data in odd.items():
        paths.append(tmp_path / name)
        paths[-1].write_bytes(data)
    _, out, _ = run_cli("classify", *paths)
    words = dict(line.rsplit(": ", 1) for line in out.decode().splitlines())
    wrong = {str(p): (grisp.guess(p.read_bytes()), words[str(p)]) for p in paths
             if grisp.guess(p.read_bytes()) != words[str(p)]}
    assert not wrong, wrong
    # Any bytes-like object holds the same bytes.
    data = paths[0].read_bytes()
    assert grisp.guess(bytearray(data)) == grisp.guess(memoryview(data)) == grisp.guess(
        np.frombuffer(data, dtype=np.uint8)) == words[str(paths[0])]


@pytest.mark.parametrize("kind", DECODE_KINDS)
def test_decode_is_vox2wav(kind, voice_files, sources, tmp_path):
    inputs = [path for _, path in voice_files.values()] + [sources["speech"]]
    variants = DECODE_VARIANTS if kind in ("adpcm", "auto") else ["dialogic"]
    differences = []
    converted = 0
    for path in inputs:
        data = path.read_bytes()
        for variant in variants:
            out = tmp_path / "out.wav"
            status, _, err = run_cli("vox2wav", "-b", 16, "-m", kind, "--variant", variant, path, out, check=False)
            samples, notice, error = module_call(lambda: grisp.decode(data, kind=kind, variant=variant))
            case = f"{path.name} -m {kind} --variant {variant}"
            if status != 0:
                if error != cli_text(err, path):
                    differences.append(f"{case}: raised {error!r}, the command line said {err!r}")
                continue
            if error is not None:
                differences.append(f"{case}: raised {error!r}, the command line converted it")
                continue
            if notice != (cli_text(err, path) if err else None):
                differences.append(f"{case}: notice {notice!r}, the command line said {err!r}")
            expected = wav_samples(out)
            converted += 1
            if samples.dtype != np.int16 or not np.array_equal(samples, expected):
                differences.append(f"{case}: {len(samples)} samples differ from vox2wav's {len(expected)}")
            os.unlink(out)
    assert not differences, "\n".join(differences)
    assert converted >= len([f for f in voice_files.values() if f[0] == kind]), "the table converted too little"


@pytest.mark.parametrize("kind", ENCODE_KINDS)
def test_encode_is_wav2vox(kind, sources, voice_files, tmp_path):
    # The sources, and the 16-bit samples vox2wav writes for each file of the table.
    wavs = list(sources.values())
    for name, (_, path) in voice_files.items():
        decoded = tmp_path / f"{name}.wav"
        if run_cli("vox2wav", "-b", 16, path, decoded, check=False)[0] == 0:
            wavs.append(decoded)
    variants = ENCODE_VARIANTS if kind == "adpcm" else ["dialogic"]
    kind_flag = ["-e", kind] if usage_choices("wav2vox", "-e") else []
    differences = []
    for wav in wavs:
        samples = wav_samples(wav)
        for variant in variants:
            out = tmp_path / "out.vox"
            run_cli("wav2vox", *kind_flag, "--variant", variant, wav, out)
            codes, notice, error = module_call(lambda: grisp.encode(samples, kind=kind, variant=variant))
            if error or notice or codes != out.read_bytes():
                differences.append(f"{wav.name} {kind} {variant}: {error or notice or 'bytes differ'}")
    assert not differences, "\n".join(differences)


def test_pcm_codes_what_decode_gives_back(sources):
    # 8-bit PCM VOX keeps a sample that is a multiple of 256 exactly.
    samples = (wav_samples(sources["speech"]).astype(np.int32) // 256 * 256).astype(np.int16)
    assert np.array_equal(grisp.decode(grisp.encode(samples, kind="pcm"), kind="pcm"), samples)


@pytest.mark.parametrize("options, flags", [
    ({}, []),
    ({"kind": "adpcm", "rate": 6000, "bits": 16, "variant": "rounded"},
     ["-m", "adpcm", "-r", 6000, "-b", 16, "--variant", "rounded"]),
    ({"kind": "pcm", "bits": 8}, ["-m", "pcm"]),
    ({"variant": "auto", "bits": 16, "threads": 1}, ["--variant", "auto", "-b", 16]),
])
def test_convert_vox_to_wav_is_vox2wav(options, flags, voice_files, tmp_path):
    for name in ("speech.sox.adpcm", "speech-quiet.grisp.vox", "tone.sox.pcm"):
        path = voice_files[name][1]
        run_cli("vox2wav", *flags, path, tmp_path / "cli.wav")
        assert grisp.convert_vox_to_wav(path, tmp_path / "module.wav", **options) is None
        assert (tmp_path / "module.wav").read_bytes() == (tmp_path / "cli.wav").read_bytes(), name


def test_each_coding_converts_as_the_commands_do(sources, voice_files, tmp_path):
    # Each coding's file as vox2wav -m takes it (at the coding's own bits), and the speech coded
    # by wav2vox -e into each coding.
    for kind in (k for k in DECODE_KINDS if k != "auto"):
        path = voice_files[f"speech.sox.{kind}"][1]
        run_cli("vox2wav", "-m", kind, path, tmp_path / "cli.wav")
        grisp.convert_vox_to_wav(path, tmp_path / "module.wav", kind=kind)
        assert (tmp_path / "module.wav").read_bytes() == (tmp_path / "cli.wav").read_bytes(), kind
    for kind in ENCODE_KINDS:
        flags = ["-e", kind] if usage_choices("wav2vox", "-e") else []
        run_cli("wav2vox", *flags, "-o", tmp_path / "cli.out", sources["speech"])
        grisp.convert_wav_to_vox(sources["speech"], tmp_path / "module.out", kind=kind)
        assert (tmp_path / "module.out").read_bytes() == (tmp_path / "cli.out").read_bytes(), kind


@pytest.mark.parametrize("options, flags, rate", [
    ({}, [], 8000),
    ({"variant": "rounded"}, ["--variant", "rounded"], 8000),
    ({}, [], 44100),
    ({"rate": 6000, "threads": 3}, ["-r", 6000], 22050),
])
def test_convert_wav_to_vox_is_wav2vox(options, flags, rate, sources, tmp_path):
    wav = tmp_path / "in.wav"
    sox(sources["speech"], "-r", rate, wav)
    _, _, err = run_cli("wav2vox", *flags, wav, tmp_path / "cli.vox")
    with warnings.catch_warnings(record=True):
        warnings.simplefilter("always")
        notice = grisp.convert_wav_to_vox(str(wav), str(tmp_path / "module.vox"), **options)
    assert notice == (err[len("grisp: "):].rstrip("\n") if err else None)
    assert (tmp_path / "module.vox").read_bytes() == (tmp_path / "cli.vox").read_bytes()


def test_standard_streams_as_the_command_line_takes_them(sources, voice_files, tmp_path):
    # sox writes a WAV to a pipe (sizes "to the end"); '-' reads it and writes the VOX to a pipe,
    # and the VOX goes back through a pipe to a WAV on standard output.
    script = ("import sys, grisp\n"
              "grisp.convert_wav_to_vox('-', '-') if sys.argv[1] == 'wav2vox' "
              "else grisp.convert_vox_to_wav('-', '-', bits=16)\n")
    sox_pipe = ["sox", "-V1", str(sources["speech"]), "-t", "wav", "-"]
    wav = subprocess.run(sox_pipe, capture_output=True, check=True).stdout
    python = [sys.executable, "-c", script]
    module = subprocess.run([*python, "wav2vox"], input=wav, capture_output=True, check=True).stdout
    cli = subprocess.run([CLI, "wav2vox", "-", "-o", "-"], input=wav, capture_output=True, check=True).stdout
    assert module == cli and module
    vox = voice_files["speech.grisp.vox"][1].read_bytes()
    module = subprocess.run([*python, "vox2wav"], input=vox, capture_output=True, check=True).stdout
    cli = subprocess.run([CLI, "vox2wav", "-b", "16", "-", "-o", "-"], input=vox, capture_output=True,
                         check=True).stdout
    assert module == cli and module
