"""Shared fixtures: the test data, the command-line binary to compare with, inputs made here."""
import os
import pathlib
import random
import subprocess

import pytest

HERE = pathlib.Path(__file__).resolve().parent
DATA = pathlib.Path(os.environ.get("VORNE_TEST_DATA", HERE.parent / "data"))
ORCHIDS = DATA / "sets" / "its_cypripedioideae_orchids_94.fa"


def unrelated_sequences(count, length):
    """`count` random sequences of `length` plain bases, the same every run: at
    d_max 1 no two of them share a primer, so a search on many is long."""
    rng = random.Random(2024)
    return "".join(f">r{s}\n" + "".join(rng.choice("acgt") for _ in range(length)) + "\n" for s in range(count))


def without_time(report):
    """The report without its last line, the search time."""
    return report[: report.rfind("\n") + 1]


@pytest.fixture(scope="session")
def cli():
    """Runs the command-line binary in a folder: cli(folder, *arguments) -> CompletedProcess."""
    binary = os.environ.get("VORNE_BINARY")
    if not binary or not os.access(binary, os.X_OK):
        pytest.skip("VORNE_BINARY does not name the vorne binary (ctest sets it)")

    def run(folder, *arguments):
        return subprocess.run([binary, *map(str, arguments)], cwd=folder, capture_output=True, text=True,
                              timeout=300)

    return run


@pytest.fixture(scope="session")
def orchids():
    import vorne

    return vorne.read_fasta(ORCHIDS, 1)
