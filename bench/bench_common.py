"""What the benchmark scripts share: timing a command and measuring its peak memory.

Imported by the scripts beside it (each puts its own folder first on sys.path).
"""

import subprocess
import time


def timed(cmd, cwd, codes=(0,), stdout=subprocess.DEVNULL):
    """Seconds `cmd` took in `cwd`; stops the benchmark when it ends with a code not in `codes`."""
    start = time.perf_counter()
    r = subprocess.run(cmd, cwd=cwd, stdout=stdout, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if r.returncode not in codes:
        raise SystemExit("failed (%d): %s\n%s" % (r.returncode, " ".join(cmd), r.stderr.decode()))
    return elapsed


def max_rss_kb(cmd, cwd):
    """Peak resident memory of `cmd` in KiB."""
    # Through /usr/bin/time: a child forked from this interpreter would report the
    # interpreter's own size before exec.
    r = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, cwd=cwd, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE)
    if r.returncode != 0:
        raise SystemExit("failed: " + " ".join(cmd))
    return int(r.stderr.decode().strip().splitlines()[-1])
