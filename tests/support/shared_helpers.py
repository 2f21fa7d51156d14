"""Small helpers that the Python tests, test drivers and benchmarks share: a free loopback
port, a Linux path as Wine's programs name it, and a poll with a deadline."""
import os
import socket
import time


def free_port():
    """A loopback port that nothing listens on now (the system's choice of a free one)."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def windows_path(path):
    """The Linux path as a Windows program under Wine reaches it: through drive Z:."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wait_for(predicate, timeout, what, interval=0.2):
    """Polls until predicate() gives a true value, which it returns; asks once more at the
    deadline, then raises TimeoutError naming `what`."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise TimeoutError("timed out after %g s waiting for %s" % (timeout, what))
        time.sleep(interval)
