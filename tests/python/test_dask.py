"""The Dask example on a scheduler and two worker processes started here on 127.0.0.1: 300 files
in nested folders, every WAV equal to the command line's; a failing file named with the
command line's message and the exit status 1, on a local cluster."""
import os
import pathlib
import shutil
import socket
import subprocess
import sys

import pytest

from conftest import run_cli, sox

EXAMPLE = pathlib.Path(os.environ.get("GRISP_SOURCE_DIR", pathlib.Path(__file__).parents[2])) / \
    "examples" / "dask" / "convert_archive.py"
DASK = shutil.which("dask", path="/usr/bin:" + os.environ.get("PATH", ""))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@pytest.fixture(scope="module")
def scheduler(tmp_path_factory):
    """The address of a scheduler with two single-threaded worker processes."""
    folder = tmp_path_factory.mktemp("dask")
    address = f"tcp://127.0.0.1:{free_port()}"
    logs = open(folder / "dask.log", "w")
    common = ["--no-dashboard"]
    processes = [subprocess.Popen([sys.executable, DASK, "scheduler", "--host", "127.0.0.1",
                                   "--port", address.rsplit(":", 1)[1], *common],
                                  stdout=logs, stderr=subprocess.STDOUT, cwd=folder)]
    for name in ("first", "second"):
        processes.append(subprocess.Popen(
            [sys.executable, DASK, "worker", address, "--name", name, "--nworkers", "1", "--nthreads", "1",
             "--host", "127.0.0.1", "--local-directory", str(folder / name), *common],
            stdout=logs, stderr=subprocess.STDOUT, cwd=folder))
    try:
        from dask.distributed import Client
        with Client(address, timeout=60) as client:
            client.wait_for_workers(2, timeout=60)
        yield address
    finally:
        for process in reversed(processes):
            process.terminate()
        for process in reversed(processes):
            try:
                process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        logs.close()


def make_archive(root, sources, count):
    """count distinct VOX files (ADPCM and PCM, of many lengths) in nested folders under root."""
    bases = []
    for name in ("speech", "tone", "noise", "word-in-silence"):
        vox = root.parent / f"{root.name}-{name}.vox"
        run_cli("wav2vox", sources[name], vox)
        bases.append(vox.read_bytes())
    pcm = root.parent / f"{root.name}-pcm.vox"
    sox(sources["speech"], "-t", "raw", "-e", "unsigned-integer", "-b", 8, pcm)
    bases.append(pcm.read_bytes())
    names = []
    for k in range(count):
        base = bases[k % len(bases)]
        folder = root / f"site {k % 3}" / f"day{k % 7:02d}"
        folder.mkdir(parents=True, exist_ok=True)
        path = folder / f"call {k:03d}.vox"
        path.write_bytes(base[: max(2048, len(base) - 37 * k)])
        names.append(path.relative_to(root))
    return names


def expected_outputs(root, reference, names):
    """What grisp vox2wav writes for each file, one command per folder."""
    folders = sorted({name.parent for name in names})
    for folder in folders:
        files = sorted(str(root / n) for n in names if n.parent == folder)
        (reference / folder).mkdir(parents=True, exist_ok=True)
        run_cli("vox2wav", "-o", f"{reference / folder}/", *files)


def test_three_hundred_files_on_two_workers(scheduler, sources, tmp_path):
    archive, out, reference = tmp_path / "archive", tmp_path / "out", tmp_path / "reference"
    names = make_archive(archive, sources, 300)
    expected_outputs(archive, reference, names)
    done = subprocess.run([sys.executable, EXAMPLE, archive, out, "--scheduler", scheduler],
                          capture_output=True, text=True, timeout=600)
    assert done.returncode == 0, done.stderr
    assert "300 of 300 files converted, 0 failed" in done.stdout
    written = sorted(p.relative_to(out) for p in out.rglob("*") if p.is_file())
    assert written == sorted(n.with_suffix(".wav") for n in names)
    different = [str(n) for n in names
                 if (out / n.with_suffix(".wav")).read_bytes() != (reference / n.with_suffix(".wav")).read_bytes()]
    assert not different, different


def test_failures_are_named_and_counted_on_a_local_cluster(sources, tmp_path):
    archive, out, reference = tmp_path / "archive", tmp_path / "out", tmp_path / "reference"
    names = make_archive(archive, sources, 3)
    bad = archive / "site 0" / "not a recording.vox"
    bad.write_bytes(sources["tone"].read_bytes())  # a WAV file by another name
    expected_outputs(archive, reference, names)
    done = subprocess.run([sys.executable, EXAMPLE, archive, out, "--workers", "2", "-b", "16"],
                          capture_output=True, text=True, timeout=600)
    assert done.returncode == 1
    _, _, message = run_cli("vox2wav", "-o", tmp_path / "x.wav", bad, check=False)
    assert message[len("grisp: "):] in done.stderr
    assert "3 of 4 files converted, 1 failed" in done.stdout
    for name in names:
        run_cli("vox2wav", "-b", 16, archive / name, tmp_path / "cli.wav")
        assert (out / name.with_suffix(".wav")).read_bytes() == (tmp_path / "cli.wav").read_bytes()


@pytest.mark.parametrize("arguments, wanted", [
    (["-r", "999"], "-r wants a whole number from 1000 to 48000"),
    (["-m", "mp3"], "invalid choice: 'mp3'"),
    (["--workers", "0"], "--workers wants a whole number from 1"),
])
def test_a_wrong_command_line_says_what_is_wanted(arguments, wanted, tmp_path):
    done = subprocess.run([sys.executable, EXAMPLE, tmp_path, tmp_path / "out", *arguments],
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 2 and wanted in done.stderr
    assert not (tmp_path / "out").exists()
