"""The search runs without the GIL, and Ctrl-C stops it with KeyboardInterrupt."""
import signal
import subprocess
import sys
import threading
import time

import vorne
from conftest import HERE, unrelated_sequences

# 10000 sequences that share no primer at 20 1: a search of about 40 s in
# the Release build, minutes in the Debug build.
LONG_INPUT = (10000, 40)

CHILD = f"""
import sys, time
sys.path.insert(0, {str(HERE)!r})
import vorne
from conftest import unrelated_sequences
sequences = vorne.read_fasta_text(unrelated_sequences(*{LONG_INPUT!r}), 20)
print("searching", flush=True)
try:
    vorne.design(sequences, 20, 1, threads=2)
except KeyboardInterrupt:
    print("KeyboardInterrupt", flush=True)
    sys.exit(0)
print("finished", flush=True)
sys.exit(1)
"""


def test_ctrl_c_stops_the_search_with_keyboard_interrupt():
    child = subprocess.Popen([sys.executable, "-c", CHILD], stdout=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline() == "searching\n"
        time.sleep(0.5)
        child.send_signal(signal.SIGINT)
        sent = time.monotonic()
        output, _ = child.communicate(timeout=120)
        seconds = time.monotonic() - sent
        assert output == "KeyboardInterrupt\n"
        assert child.returncode == 0
        # The search looks at its stop flag often: it stops in moments, not
        # in the time it would take to finish.
        assert seconds < 5
    finally:
        child.kill()
        child.wait()


def test_other_threads_run_during_a_search():
    sequences = vorne.read_fasta_text(unrelated_sequences(*LONG_INPUT), 20)
    results = []
    worker = threading.Thread(target=lambda: results.append(vorne.design(sequences, 20, 1, max_time=1.5)))
    worker.start()
    ticks = 0
    while worker.is_alive():
        ticks += 1
        time.sleep(0.01)
    worker.join()
    # Had the search held the GIL, this thread would have waited for it.
    assert ticks >= 10
    result = results[0]
    assert result.outcome == "budget spent"
    assert len(result.primers) == len(sequences) == LONG_INPUT[0]
