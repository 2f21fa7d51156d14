"""Small helpers that the Python tests, test drivers and benchmarks share: a free loopback
port, a Linux path as Wine's programs name it, a poll with a deadline, and a loopback server's
listener and accept loop."""
import os
import socket
import threading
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


def loopback_listener(port=0, backlog=16):
    """A listening TCP socket on 127.0.0.1 (a free port when `port` is 0)."""
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(backlog)
    return listener


def serve_connections(listener, serve):
    """Accepts connections until the listener is closed, and hands each to serve(socket) on a
    thread of its own. Each gets TCP_NODELAY and TCP_QUICKACK first: Wine's WinHTTP writes a
    request's headers and its body apart, and a delayed ACK would hold up every request."""
    while True:
        try:
            connection, _ = listener.accept()
        except OSError:
            return
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_QUICKACK, 1)
        threading.Thread(target=serve, args=(connection,), daemon=True).start()
