#!/usr/bin/env python3
"""Converts an archive of VOX recordings to WAV on a Dask cluster.

    convert_archive.py IN OUT [--scheduler ADDRESS] [--workers N] [-m KIND] [-r RATE] [-b BITS]
                       [--variant VARIANT]

Every file under IN whose name ends in .vox becomes a WAV file under OUT with the same relative
path (NAME.wav), as 'grisp vox2wav' writes it with the same options. The work runs on the
scheduler at ADDRESS (tcp://HOST:PORT, its workers on any number of hosts, each with the Python
module grisp installed and IN and OUT under the same paths), or, without --scheduler, on a
cluster of N worker processes on this machine (default: one per processor). Each task converts
one file, or a batch of small files, so a million short prompts do not become a million tasks.

Prints one line per file that failed (FILE: TEXT, the command line's message) and per notice,
then a summary; exits 1 if any file failed, 2 on a wrong command line.
"""
import argparse
import os
import sys
import time
import warnings

# A task takes files until they hold this many bytes or number this many; a larger file is a
# task of its own.
BATCH_BYTES = 8 * 1024 * 1024
BATCH_FILES = 64


def find_voice_files(root):
    """The .vox files under root, relative to it, in a stable order."""
    found = []
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        for name in sorted(files):
            if name.lower().endswith(".vox"):
                found.append(os.path.relpath(os.path.join(folder, name), root))
    return found


def batches(root, names):
    """The names in batches of small files; a file of BATCH_BYTES or more alone."""
    batch, size = [], 0
    for name in names:
        try:
            length = os.path.getsize(os.path.join(root, name))
        except OSError:
            length = 0  # the task reports it in grisp's words
        if batch and (size + length > BATCH_BYTES or len(batch) == BATCH_FILES):
            yield batch
            batch, size = [], 0
        batch.append(name)
        size += length
    if batch:
        yield batch


def convert_batch(source_root, target_root, names, options):
    """Runs on a worker: converts each name, making its target's folder. Returns, per file, its
    name, the error text or None, the notice or None, and the bytes of VOX read."""
    import grisp

    results = []
    for name in names:
        source = os.path.join(source_root, name)
        target = os.path.join(target_root, os.path.splitext(name)[0] + ".wav")
        try:
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with warnings.catch_warnings():
                warnings.simplefilter("ignore", grisp.Warning)
                notice = grisp.convert_vox_to_wav(source, target, **options)
            results.append((name, None, notice, os.path.getsize(source)))
        except grisp.Error as error:
            results.append((name, str(error), None, 0))
        except OSError as error:
            results.append((name, f"{target}: {error.strerror}", None, 0))
    return results


def parse_arguments(argv):
    try:
        import grisp
    except ImportError as error:
        sys.exit(f"convert_archive.py: the Python module grisp is missing (install python3-grisp): {error}")

    parser = argparse.ArgumentParser(
        description="Convert every .vox under IN to WAV under OUT, with the same relative paths, on Dask.")
    parser.add_argument("source", metavar="IN", help="folder of VOX files")
    parser.add_argument("target", metavar="OUT", help="folder for the WAV files (made when missing)")
    parser.add_argument("--scheduler", metavar="ADDRESS", help="a running scheduler, such as tcp://host1:8786")
    parser.add_argument("--workers", metavar="N", type=int, default=os.cpu_count(),
                        help="worker processes of a cluster on this machine, without --scheduler")
    parser.add_argument("-m", dest="kind", default="auto", choices=grisp.DECODE_KINDS,
                        help="how the VOX bytes are taken, as vox2wav -m")
    parser.add_argument("-r", dest="rate", type=int, default=8000,
                        help="the WAV's samples per second, 1000 to 48000")
    parser.add_argument("-b", dest="bits", type=int, default=8, choices=(8, 16), help="bits per WAV sample")
    parser.add_argument("--variant", default="dialogic", choices=grisp.DECODE_VARIANTS,
                        help="the ADPCM reconstruction, as vox2wav --variant")
    arguments = parser.parse_args(argv)
    if arguments.workers < 1:
        parser.error("--workers wants a whole number from 1")
    if arguments.rate not in grisp.RATES:
        parser.error(f"-r wants a whole number from {grisp.RATES[0]} to {grisp.RATES[-1]}")
    if not os.path.isdir(arguments.source):
        parser.error(f"{arguments.source}: no such folder")
    return arguments


def main(argv=None):
    arguments = parse_arguments(argv)
    # The workers see the folders under the same paths, wherever they were started.
    source = os.path.abspath(arguments.source)
    target = os.path.abspath(arguments.target)
    options = {"kind": arguments.kind, "rate": arguments.rate, "bits": arguments.bits,
               "variant": arguments.variant}
    from dask.distributed import Client, LocalCluster, as_completed

    names = find_voice_files(source)
    start = time.monotonic()
    if arguments.scheduler:
        cluster = None
        client = Client(arguments.scheduler)
    else:
        cluster = LocalCluster(n_workers=arguments.workers, threads_per_worker=1, processes=True,
                               dashboard_address=None)
        client = Client(cluster)
    failed = done = vox_bytes = 0
    try:
        work = [list(batch) for batch in batches(source, names)]
        futures = client.map(convert_batch, [source] * len(work), [target] * len(work), work,
                             [options] * len(work), pure=False)
        batch_of = dict(zip((f.key for f in futures), work))
        for future in as_completed(futures):
            try:
                results = future.result()
            except Exception as error:  # the task itself failed: a worker lost, grisp missing there
                results = [(name, f"{os.path.join(source, name)}: {type(error).__name__}: {error}", None, 0)
                           for name in batch_of[future.key]]
            for name, error, notice, size in results:
                if error:
                    failed += 1
                    print(error, file=sys.stderr)
                else:
                    done += 1
                    vox_bytes += size
                    if notice:
                        print(notice, file=sys.stderr)
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    seconds = time.monotonic() - start
    print(f"{done} of {len(names)} files converted, {failed} failed, in {seconds:.2f} s "
          f"({len(names) / seconds if seconds else 0:.0f} files/s, "
          f"{vox_bytes / seconds / 1e6 if seconds else 0:.1f} MB/s of VOX)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
