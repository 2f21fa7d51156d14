"""A Linux-side agent API for benchmarks: GET .../api/v1/status answers 200, POST /api/v1/mcp
answers 200 with the request body echoed back, POST /fail/api/v1/mcp reads the whole body and
answers 500 (the bridge then writes its own error reply).

Each accepted socket gets TCP_NODELAY and TCP_QUICKACK, and every answer leaves in one
write: Wine's WinHTTP sends headers and body in two writes, and a delayed ACK would
otherwise stall each request by about 40 ms and measure the network stack, not the bridge.
"""
import socket
import subprocess
import sys
import threading

from shared_helpers import loopback_listener, serve_connections

FAILING_PATH = "/fail/api/v1/mcp"


def _quickack(sock):
    # Linux clears TCP_QUICKACK on its own after a while; set it before every read.
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_QUICKACK, 1)


class _Connection:
    def __init__(self, sock):
        self.sock = sock
        self.buffer = bytearray()

    def _fill(self):
        _quickack(self.sock)
        chunk = self.sock.recv(1 << 20)
        if not chunk:
            return False
        self.buffer += chunk
        return True

    def read_head(self):
        while True:
            end = self.buffer.find(b"\r\n\r\n")
            if end >= 0:
                head = bytes(self.buffer[:end]).decode("latin-1")
                del self.buffer[: end + 4]
                return head
            if not self._fill():
                return None

    def read_body(self, length):
        while len(self.buffer) < length:
            if not self._fill():
                return None
        body = bytes(self.buffer[:length])
        del self.buffer[:length]
        return body


def _answer(status, body):
    head = (f"HTTP/1.1 {status}\r\nContent-Type: application/json\r\n"
            f"Content-Length: {len(body)}\r\n\r\n").encode("ascii")
    return head + body


def _serve_connection(sock):
    connection = _Connection(sock)
    with sock:
        while True:
            head = connection.read_head()
            if head is None:
                return
            request_line, *header_lines = head.split("\r\n")
            method, path, _ = request_line.split(" ", 2)
            headers = {}
            for line in header_lines:
                name, _, value = line.partition(":")
                headers[name.strip().lower()] = value.strip()
            body = connection.read_body(int(headers.get("content-length", "0")))
            if body is None:
                return
            if method == "GET" and path.endswith("/api/v1/status"):
                answer = _answer("200 OK", b'{"status":"ready"}')
            elif method == "POST" and path == "/api/v1/mcp":
                answer = _answer("200 OK", body)
            elif method == "POST" and path == FAILING_PATH:
                answer = _answer("500 Internal Server Error", b"forward refused")
            else:
                answer = _answer("404 Not Found", b"")
            sock.sendall(answer)  # one write per answer


class EchoServer:
    """Serves on 127.0.0.1 on a free port, one thread per connection, until close()."""

    def __init__(self):
        self.listener = loopback_listener(backlog=64)
        self.port = self.listener.getsockname()[1]
        self.url = f"http://127.0.0.1:{self.port}/api/v1/mcp"
        self.failing_url = f"http://127.0.0.1:{self.port}{FAILING_PATH}"
        threading.Thread(target=serve_connections, args=(self.listener, _serve_connection),
                         daemon=True).start()

    def close(self):
        self.listener.close()


class EchoServerProcess:
    """An EchoServer in a Python process of its own, so that the benchmark's own threads never
    wait for the server's (both would share one interpreter lock)."""

    def __init__(self):
        self.proc = subprocess.Popen([sys.executable, __file__], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True)
        self.url, self.failing_url = self.proc.stdout.readline().split()

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=30)


if __name__ == "__main__":
    # Serves until standard input closes; the first line out gives both URLs.
    server = EchoServer()
    print(server.url, server.failing_url, flush=True)
    sys.stdin.read()
    server.close()
