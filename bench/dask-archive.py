#!/usr/bin/python3
"""Throughput of examples/dask/convert_archive.py on a scheduler and two single-threaded worker
processes on 127.0.0.1, against 'grisp vox2wav -j N' in one process on the same files.

    bench/dask-archive.py BUILD_DIR [--files 300] [--seconds 30] [--rounds 3]

Makes FILES distinct ADPCM recordings of SECONDS each (speech from espeak-ng, coded by grisp)
in a temporary folder, converts them ROUNDS times each way in alternation, and prints the
median wall-clock time of each way, in files and MB of VOX per second. The Dask figure includes
connecting to the scheduler and submitting the tasks; the cluster is started once, before.
Needs the module installed in BUILD_DIR/tests/python/install (ctest -R python_install).
"""
import argparse
import glob
import os
import pathlib
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def make_archive(folder, grisp, count, seconds):
    speech = folder / "speech.wav"
    subprocess.run(["espeak-ng", "-w", str(speech),
                    "Thank you for calling. All of our agents are busy. Please stay on the line."], check=True)
    long = folder / "long.wav"
    subprocess.run(["sox", "-V1", str(speech), "-r", "8000", "-b", "16", "-c", "1", str(long),
                    "rate", "-h", "8000", "repeat", "-", "trim", "0", str(seconds)], check=True)
    base = folder / "base.vox"
    subprocess.run([grisp, "wav2vox", str(long), str(base)], check=True)
    codes = base.read_bytes()
    archive = folder / "archive"
    archive.mkdir()
    for k in range(count):
        turn = (k * 7919) % len(codes)
        (archive / f"call{k:04d}.vox").write_bytes(codes[turn:] + codes[:turn])
    return archive


def timed(command, env=None):
    start = time.monotonic()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, env=env)
    return time.monotonic() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--files", type=int, default=300)
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--rounds", type=int, default=3)
    arguments = parser.parse_args()
    build = pathlib.Path(arguments.build).resolve()
    grisp = str(build / "cli" / "grisp")
    modules = glob.glob(str(build / "tests/python/install/lib/python3*/dist-packages"))
    if not modules:
        sys.exit("no installed module: run ctest --test-dir BUILD -R python_install first")
    env = dict(os.environ, PYTHONPATH=modules[0])

    with tempfile.TemporaryDirectory() as work:
        work = pathlib.Path(work)
        archive = make_archive(work, grisp, arguments.files, arguments.seconds)
        vox_bytes = sum(p.stat().st_size for p in archive.iterdir())
        address = f"tcp://127.0.0.1:{free_port()}"
        dask = shutil.which("dask", path="/usr/bin:" + os.environ.get("PATH", ""))
        logs = open(work / "dask.log", "w")
        cluster = [subprocess.Popen([sys.executable, dask, "scheduler", "--host", "127.0.0.1", "--port",
                                     address.rsplit(":", 1)[1], "--no-dashboard"],
                                    stdout=logs, stderr=subprocess.STDOUT, env=env)]
        for name in ("first", "second"):
            cluster.append(subprocess.Popen(
                [sys.executable, dask, "worker", address, "--name", name, "--nworkers", "1", "--nthreads", "1",
                 "--host", "127.0.0.1", "--no-dashboard", "--local-directory", str(work / name)],
                stdout=logs, stderr=subprocess.STDOUT, env=env))
        try:
            sys.path.insert(0, modules[0])
            from dask.distributed import Client
            with Client(address, timeout=60) as client:
                client.wait_for_workers(2, timeout=60)
            empty = work / "empty"
            empty.mkdir()
            ways = {
                "dask, no files (fixed cost)": lambda out: [sys.executable, str(ROOT / "examples/dask/convert_archive.py"),
                                                           str(empty), str(out), "--scheduler", address],
                "dask, scheduler + 2 workers": lambda out: [sys.executable, str(ROOT / "examples/dask/convert_archive.py"),
                                                           str(archive), str(out), "--scheduler", address],
                "grisp vox2wav -j 2": lambda out: [grisp, "vox2wav", "-j", "2", "-o", f"{out}/",
                                                   *sorted(map(str, archive.iterdir()))],
                f"grisp vox2wav -j {os.cpu_count()}": lambda out: [grisp, "vox2wav", "-o", f"{out}/",
                                                                   *sorted(map(str, archive.iterdir()))],
            }
            times = {name: [] for name in ways}
            for round_ in range(arguments.rounds):
                for name, command in ways.items():
                    out = work / f"out-{round_}-{len(times[name])}-{abs(hash(name))}"
                    times[name].append(timed(command(out), env))
                    shutil.rmtree(out, ignore_errors=True)
        finally:
            for process in reversed(cluster):
                process.terminate()
            for process in reversed(cluster):
                process.wait()
            logs.close()

    print(f"{arguments.files} files of {arguments.seconds:g} s ADPCM, {vox_bytes / 1e6:.1f} MB, "
          f"{os.cpu_count()} processors, median of {arguments.rounds}:")
    for name, values in times.items():
        median = statistics.median(values)
        if "no files" in name:
            print(f"  {name:32s} {median:7.2f} s")
            continue
        print(f"  {name:32s} {median:7.2f} s  {arguments.files / median:7.0f} files/s  "
              f"{vox_bytes / median / 1e6:7.1f} MB/s   (runs: {', '.join(f'{v:.2f}' for v in values)})")


if __name__ == "__main__":
    main()
