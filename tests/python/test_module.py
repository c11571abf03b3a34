"""The module's own edges: its errors in the command line's words, the safe replacement of a
target, the arguments it refuses, names that are not UTF-8, its scratch files, and other Python
threads running while it works."""
import os
import pickle
import stat
import threading
import time

import numpy as np
import pytest

import grisp
from conftest import run_cli, sox


@pytest.fixture
def vox(sources, tmp_path):
    path = tmp_path / "speech.vox"
    run_cli("wav2vox", sources["speech"], path)
    return path


def cli_message(*args):
    status, _, err = run_cli(*args, check=False)
    assert status == 1 and err.startswith("grisp: "), err
    return err[len("grisp: "):].rstrip("\n")


def test_errors_carry_the_command_lines_text_and_file(vox, tmp_path):
    ima = tmp_path / "ima.wav"
    sox("-n", "-r", 8000, "-e", "ima-adpcm", ima, "synth", 0.1, "sine", 400)
    riff = tmp_path / "riff.vox"
    riff.write_bytes(ima.read_bytes())
    same = tmp_path / "same.wav"  # another name of the input
    same.symlink_to(vox)
    cases = [
        # (convert function, source, target, command, type of error)
        (grisp.convert_vox_to_wav, tmp_path / "missing.vox", tmp_path / "x.wav", "vox2wav", grisp.FileError),
        (grisp.convert_vox_to_wav, tmp_path, tmp_path / "x.wav", "vox2wav", grisp.FileError),
        (grisp.convert_vox_to_wav, vox, same, "vox2wav", grisp.InputError),
        (grisp.convert_vox_to_wav, riff, tmp_path / "x.wav", "vox2wav", grisp.InputError),
        (grisp.convert_vox_to_wav, vox, tmp_path / "no" / "x.wav", "vox2wav", grisp.FileError),
        (grisp.convert_vox_to_wav, vox, "/dev/full", "vox2wav", grisp.FileError),
        (grisp.convert_wav_to_vox, ima, tmp_path / "x.vox", "wav2vox", grisp.InputError),
        (grisp.convert_wav_to_vox, vox, tmp_path / "x.vox", "wav2vox", grisp.InputError),
        # The WAV reader's refusal of a file it cannot open carries the system's reason.
        (grisp.convert_wav_to_vox, tmp_path / "missing.wav", tmp_path / "x.vox", "wav2vox", grisp.InputError),
    ]
    for convert, source, target, command, kind in cases:
        expected = cli_message(command, "-o", target, source)
        with pytest.raises(kind) as caught:
            convert(source, target)
        error = caught.value
        assert str(error) == expected, (command, source, target)
        assert error.file is not None and expected.startswith(error.file + ": ")
        assert expected == f"{error.file}: {error.text}" + (f" ({error.detail})" if error.detail else "")
        assert not (tmp_path / "x.wav").exists() and not (tmp_path / "x.vox").exists()
        # An error a Dask worker raises reaches the client whole.
        copy = pickle.loads(pickle.dumps(error))
        assert type(copy) is kind and (str(copy), copy.file, copy.text) == (str(error), error.file, error.text)
    assert issubclass(grisp.FileError, grisp.Error) and issubclass(grisp.InputError, grisp.Error)


def test_data_in_memory_refused_in_the_command_lines_words(sources):
    riff = sources["speech"].read_bytes()
    with pytest.raises(grisp.InputError) as caught:
        grisp.decode(riff)
    assert caught.value.file is None and str(caught.value) == caught.value.text
    assert caught.value.text == cli_message("vox2wav", "-o", "/dev/null", sources["speech"]).split(": ", 1)[1]
    with pytest.raises(grisp.InputError):
        grisp.encode(np.zeros(0, dtype=np.int16))


def test_a_target_is_replaced_only_by_a_whole_file(vox, sources, tmp_path):
    target = tmp_path / "kept.wav"
    target.write_bytes(b"the old file")
    target.chmod(0o640)
    riff = tmp_path / "riff.vox"
    riff.write_bytes(sources["speech"].read_bytes())
    with pytest.raises(grisp.InputError):
        grisp.convert_vox_to_wav(riff, target)
    assert target.read_bytes() == b"the old file"
    grisp.convert_vox_to_wav(vox, target)
    run_cli("vox2wav", vox, tmp_path / "cli.wav")
    assert target.read_bytes() == (tmp_path / "cli.wav").read_bytes()
    assert stat.S_IMODE(target.stat().st_mode) == 0o640
    assert sorted(p.name for p in tmp_path.iterdir()) == ["cli.wav", "kept.wav", "riff.vox", "speech.vox"]


def test_wrong_arguments_say_what_is_wanted(vox):
    data = vox.read_bytes()
    for call, wanted in [
        (lambda: grisp.decode(data, kind="mp3"), "kind wants adpcm, pcm"),
        (lambda: grisp.decode(data, variant="sox"), "variant wants dialogic, rounded or auto"),
        (lambda: grisp.encode([0, 1], variant="auto"), "variant wants dialogic or rounded"),
        (lambda: grisp.encode([0, 1], kind="auto"), "kind wants adpcm"),
        (lambda: grisp.convert_vox_to_wav(vox, "x.wav", rate=999), "rate wants a whole number from 1000 to 48000"),
        (lambda: grisp.convert_vox_to_wav(vox, "x.wav", bits=12), "bits wants 8 or 16"),
        (lambda: grisp.convert_wav_to_vox(vox, "x.vox", rate=48001), "rate wants a whole number"),
        (lambda: grisp.convert_wav_to_vox(vox, "x.vox", threads=-1), "threads wants 0"),
        (lambda: grisp.encode(np.zeros((2, 2), dtype=np.int16)), "1-D array"),
        (lambda: grisp.encode([40000]), "-32768 to 32767"),
    ]:
        with pytest.raises(ValueError, match=wanted):
            call()
    for call in [lambda: grisp.decode("text"), lambda: grisp.guess(12),
                 lambda: grisp.decode(np.zeros(4, dtype=np.int16)), lambda: grisp.encode(np.zeros(4))]:
        with pytest.raises(TypeError):
            call()


def test_samples_of_any_integer_type_that_fit(vox):
    samples = grisp.decode(vox.read_bytes())
    codes = grisp.encode(samples)
    assert grisp.encode(samples.astype(np.int32)) == codes
    assert grisp.encode(samples.tolist()) == codes
    assert grisp.encode(np.repeat(samples, 2)[::2]) == codes  # strided
    negative = np.array([-32768, -5, -3], dtype=np.int64)
    assert grisp.encode(negative) == grisp.encode(negative.astype(np.int16))
    assert grisp.encode(np.array([0, 65535 // 2], dtype=np.uint64)) == grisp.encode(np.array([0, 32767], np.int16))
    for beyond in ([-32769], [32768], np.array([2**63], dtype=np.uint64)):
        with pytest.raises(ValueError):
            grisp.encode(beyond)


def test_names_that_are_not_utf8(vox, tmp_path):
    folder = os.fsencode(tmp_path)
    source = folder + b"/caf\xe9.vox"
    os.rename(vox, source)
    grisp.convert_vox_to_wav(source, folder + b"/caf\xe9.wav")
    assert os.path.exists(folder + b"/caf\xe9.wav")
    missing = os.fsdecode(folder + b"/gone\xff.vox")
    with pytest.raises(grisp.FileError) as caught:
        grisp.convert_vox_to_wav(missing, folder + b"/x.wav")
    assert caught.value.file == missing and os.fsencode(caught.value.file) == folder + b"/gone\xff.vox"


def test_scratch_files_go_whatever_happens(vox, sources, tmp_path, monkeypatch):
    scratch = tmp_path / "scratch"
    scratch.mkdir()
    monkeypatch.setenv("TMPDIR", str(scratch))
    data = vox.read_bytes()
    riff = sources["speech"].read_bytes()
    descriptors = len(os.listdir("/proc/self/fd"))
    for _ in range(100):  # sustained use, failures among it
        grisp.guess(data)
        grisp.encode(grisp.decode(data))
        with pytest.raises(grisp.InputError):
            grisp.decode(riff)
        with pytest.raises(grisp.FileError):
            grisp.convert_vox_to_wav(tmp_path / "missing.vox", tmp_path / "out.wav")
    assert list(scratch.iterdir()) == []
    assert len(os.listdir("/proc/self/fd")) == descriptors
    # A scratch folder that cannot be made is an I/O error naming where it was to be.
    monkeypatch.setenv("TMPDIR", str(tmp_path / "missing"))
    with pytest.raises(grisp.FileError) as caught:
        grisp.guess(data)
    assert caught.value.file == str(tmp_path / "missing") and caught.value.text == "Path not found"


def others_run_during(call, tries=50):
    """Whether another Python thread ran in the middle half of call. A call that holds the GIL
    never lets it; one that releases it may still be too quick for a busy machine to schedule
    the other thread, so it is tried again, up to tries times (it stops at the first that shows it)."""
    for _ in range(tries):
        times = []
        stop = threading.Event()

        def count():
            while not stop.is_set():
                times.append(time.monotonic())
                time.sleep(0.0005)

        counter = threading.Thread(target=count)
        counter.start()
        time.sleep(0.01)
        begin = time.monotonic()
        call()
        end = time.monotonic()
        stop.set()
        counter.join()
        quarter = (end - begin) / 4
        if any(begin + quarter < t < end - quarter for t in times):
            return True
    return False


def test_other_threads_run_while_it_works(vox, tmp_path):
    long = vox.read_bytes() * 400  # some 5 MB, over ten minutes of ADPCM
    (tmp_path / "long.vox").write_bytes(long)
    samples = grisp.decode(long)
    wav = tmp_path / "long.wav"
    grisp.convert_vox_to_wav(tmp_path / "long.vox", wav, bits=16)
    # The guess of a long ADPCM file reads only a few stretches of it and ends in a millisecond or
    # two, too quick to show another thread running; a megabyte of 8-bit PCM is weighed whole
    # under every reading, which takes long enough.
    pcm = ((samples.astype(np.int32) >> 8) + 128).astype(np.uint8).tobytes()[: 1 << 20]
    calls = {
        "guess": lambda: grisp.guess(pcm),
        "decode": lambda: grisp.decode(long),
        "encode": lambda: grisp.encode(samples),
        "convert_vox_to_wav": lambda: grisp.convert_vox_to_wav(tmp_path / "long.vox", tmp_path / "out.wav"),
        "convert_wav_to_vox": lambda: grisp.convert_wav_to_vox(wav, tmp_path / "out.vox"),
    }
    for name, call in calls.items():
        assert others_run_during(call), name
