"""Bridge benchmark: vembra_mcp under Wine against a Linux-side echo server.

(a) Small messages: MESSAGES requests through the bridge (written on its standard input,
    each answer read before the next request) against the same POSTs made directly by
    bench_direct_client.exe (WinHTTP, fresh connection each), same server, same Wine,
    side by side in each round. Prints messages/s of both, medians and their ratio; then,
    as the median over rounds of each round's ratio, what an awaited message costs over the
    direct POST plus the pipe floor (goal: at most 1.10), pipelined over direct, and the
    bridge's own forward run in a loop without its pipes (bench_forward_loop.exe) over direct.
(b) Large lines: one line of each size relayed to the echo server and back. Prints the
    time per MiB and the bridge process's peak resident memory (VmHWM of the Wine
    process that runs vembra_mcp.exe), also as growth over its peak before the line.
    The same POST made directly with WinHTTP is timed beside it.
Both parts also time bench_pipe_echo.exe in the bridge's place (lines echoed straight
back, no HTTP): the cost of Wine's pipes alone, a floor under the bridge's figures.
(c) Error replies: request lines of 1, 16 and 64 MiB (a flat array of objects, arrays nested
    to the 127-level limit, and an id that is one long string inside one object or inside
    objects nested 125 deep) whose forward fails (the server reads the whole line and answers
    500, so the bridge writes its own error reply with the line's id), beside the same lines
    relayed (echoed). Prints ms per MiB and the bridge's peak memory growth during the line, as
    a multiple of the line, and how much more a MiB costs with the id 125 deep than 1 deep.

The echo server runs in a Python process of its own, and a short line is written from the
benchmark's main thread: a thread per message, and the server's threads sharing the benchmark's
interpreter lock, once cost an awaited message more than the bridge's own work did.

Run through bench/run_bridge_bench.sh, which builds the programs and starts Wine.
"""
import argparse
import os
import select
import statistics
import subprocess
import sys
import threading
import time

from echo_server import EchoServerProcess

TOKEN = "bench-token"
SMALL_LINE = b'{"jsonrpc":"2.0","id":1,"method":"ping"}'
# The first line of each run, as an agent's session starts (the echo server answers it too).
INITIALIZE_LINE = (b'{"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":'
                   b'"2025-06-18","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}}')
MIB = 1 << 20


class Bridge:
    """vembra_mcp.exe (or the pipe echo in its place) under Wine, with pipes on its
    standard streams."""

    def __init__(self, wine_run, exe, url):
        env = {k: v for k, v in os.environ.items() if not k.startswith("VEMBRA_")}
        env.update(VEMBRA_HTTP_URL=url, VEMBRA_TOKEN=TOKEN)
        # wine-run execs Wine, so this pid is the Linux process that hosts vembra_mcp.exe.
        self.started = time.perf_counter()
        self.proc = subprocess.Popen([wine_run, exe], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)

    def exchange(self, line):
        """Writes one line, returns the answer line without its line feed."""
        if len(line) < select.PIPE_BUF:
            # The pipe is empty between exchanges, so a short line never blocks the write: a
            # writer thread per message would cost more than the bridge's own work.
            self._write(line)
            answer = self.proc.stdout.readline()
        else:
            writer = threading.Thread(target=self._write, args=(line,))
            writer.start()
            answer = self.proc.stdout.readline()
            writer.join()
        if not answer.endswith(b"\n"):
            raise RuntimeError("vembra_mcp ended: " + self.proc.stderr.read().decode(errors="replace"))
        return answer[:-1]

    def _write(self, line):
        self.proc.stdin.write(line + b"\n")
        self.proc.stdin.flush()

    def peak_memory(self):
        """Peak resident set size of the bridge's process, in bytes."""
        with open(f"/proc/{self.proc.pid}/status") as status:
            for row in status:
                if row.startswith("VmHWM:"):
                    return int(row.split()[1]) * 1024
        raise RuntimeError("no VmHWM for the bridge process")

    def close(self):
        self.proc.stdin.close()
        code = self.proc.wait(timeout=60)
        error = self.proc.stderr.read().decode(errors="replace")
        if code != 0:
            raise RuntimeError(f"vembra_mcp ended with {code}: {error}")


# Seconds from each bridge's start to the answer of its first line, an initialize request.
start_to_initialized = []


def bridge_rate(args, url, pipelined=False, exe=None):
    """Messages/s through the bridge: each answer read before the next request is written,
    or (pipelined) all requests written at once, as an agent that does not wait would."""
    bridge = Bridge(args.wine_run, exe or args.bridge, url)
    try:
        if bridge.exchange(INITIALIZE_LINE) != INITIALIZE_LINE:  # warm-up: not in the rate
            raise RuntimeError("the bridge changed the initialize request's answer")
        if exe is None:
            start_to_initialized.append(time.perf_counter() - bridge.started)
        start = time.perf_counter()
        if pipelined:
            writer = threading.Thread(target=bridge._write, args=(b"\n".join([SMALL_LINE] * args.messages),))
            writer.start()
            answers = [bridge.proc.stdout.readline() for _ in range(args.messages)]
            writer.join()
        else:
            answers = [bridge.exchange(SMALL_LINE) + b"\n" for _ in range(args.messages)]
        elapsed = time.perf_counter() - start
        if answers != [SMALL_LINE + b"\n"] * args.messages:
            raise RuntimeError("the bridge lost or changed answers")
    finally:
        bridge.close()
    return args.messages / elapsed


def direct_run(args, url, count, body_argument):
    """bench_direct_client.exe's figures for `count` POSTs: {"seconds": ..., "peak_growth": ...}."""
    out = subprocess.run([args.wine_run, args.direct, url, TOKEN, str(count), body_argument],
                         capture_output=True, text=True, timeout=600)
    if out.returncode != 0:
        raise RuntimeError(f"bench_direct_client failed: {out.stderr}")
    return {name: float(value) for name, value in (row.split() for row in out.stdout.splitlines())}


def direct_rate(args, url):
    return args.messages / direct_run(args, url, args.messages, SMALL_LINE.decode())["seconds"]


def forward_loop_rate(args, url):
    """Messages/s of the bridge's own forward in a loop, without its pipes."""
    out = subprocess.run([args.wine_run, args.forward_loop, url, TOKEN, str(args.messages),
                          SMALL_LINE.decode()], capture_output=True, text=True, timeout=600)
    if out.returncode != 0:
        raise RuntimeError(f"bench_forward_loop failed: {out.stderr}")
    return args.messages / float(out.stdout.split()[1])


def small_messages(args, url):
    print(f"(a) {args.messages} small messages per run, {args.rounds} rounds")
    print("  bridge: answer awaited before each request; pipelined: all requests written at once;"
          " pipe floor: the pipe echo in the bridge's place, answer awaited;"
          " forward loop: the bridge's own forward in a loop, without its pipes")
    runs = {"bridge": lambda: bridge_rate(args, url),
            "pipelined": lambda: bridge_rate(args, url, pipelined=True),
            "direct": lambda: direct_rate(args, url),
            "pipe floor": lambda: bridge_rate(args, url, exe=args.pipe_echo),
            "forward loop": lambda: forward_loop_rate(args, url)}
    # Each round's line keeps these four, as other tools read it.
    shown = ("bridge", "pipelined", "direct", "pipe floor")
    rates = {name: [] for name in runs}
    for round_number in range(args.rounds):
        # Rotate the order so that no side always runs on a warmer (or busier) machine.
        names = list(runs)
        names = names[round_number % len(names):] + names[:round_number % len(names)]
        rate = {name: runs[name]() for name in names}
        for name in runs:
            rates[name].append(rate[name])
        print(f"  round {round_number + 1}: " +
              "   ".join(f"{name} {rate[name]:7.1f} msg/s" for name in shown))
    median = {name: statistics.median(values) for name, values in rates.items()}
    for name in ("bridge", "pipelined"):
        ratios = [b / d for b, d in zip(rates[name], rates["direct"])]
        ratio = statistics.median(ratios)
        print(f"  median {name}: {median[name]:.1f} msg/s vs direct {median['direct']:.1f} msg/s:"
              f" ratio of medians {median[name] / median['direct']:.3f}, median of round ratios"
              f" {ratio:.3f} (target >= 0.9: {'met' if ratio >= 0.9 else 'missed'})")
    print(f"  median pipe floor: {median['pipe floor']:.1f} msg/s"
          f" ({1000 / median['pipe floor']:.2f} ms per round trip through Wine's pipes alone)")
    # What an awaited message costs beyond the same POST made directly plus one round trip
    # through the pipes, each round's figures taken together.
    ms = {name: [1000 / rate for rate in values] for name, values in rates.items()}
    floors = [d + f for d, f in zip(ms["direct"], ms["pipe floor"])]
    over = statistics.median(b / f for b, f in zip(ms["bridge"], floors))
    extra = statistics.median(b - f for b, f in zip(ms["bridge"], floors))
    pipelined = statistics.median(p / d for p, d in zip(rates["pipelined"], rates["direct"]))
    loop = statistics.median(f / d for f, d in zip(ms["forward loop"], ms["direct"]))
    print(f"  awaited: bridge {statistics.median(ms['bridge']):.3f} ms per message over direct"
          f" {statistics.median(ms['direct']):.3f} ms + pipe floor {statistics.median(ms['pipe floor']):.3f} ms:"
          f" median of round ratios {over:.3f} (goal <= 1.10: {'met' if over <= 1.10 else 'missed'}),"
          f" {extra:+.3f} ms per message")
    print(f"  pipelined / direct (msg/s): median of round ratios {pipelined:.3f}")
    print(f"  start to initialized: median {statistics.median(start_to_initialized) * 1000:.0f} ms over"
          f" {len(start_to_initialized)} starts (the process started, the probe passed, the first"
          f" request answered)")
    print(f"  forward loop: {statistics.median(ms['forward loop']):.3f} ms per message, over direct:"
          f" median of round ratios {loop:.3f} (the bridge's exchange without its pipes)")


def pipe_seconds(args, line):
    """Seconds for one line through the pipe echo, there and back."""
    echo = Bridge(args.wine_run, args.pipe_echo, "unused")
    try:
        echo.exchange(SMALL_LINE)
        start = time.perf_counter()
        if echo.exchange(line) != line:
            raise RuntimeError("the pipe echo changed the line")
        return time.perf_counter() - start
    finally:
        echo.close()


def big_line(size):
    head, tail = b'{"jsonrpc":"2.0","id":1,"method":"echo","params":{"data":"', b'"}}'
    return head + b"x" * (size - len(head) - len(tail)) + tail


def measure_line(args, url, line, expected):
    """One run of the bridge over `line`: (seconds, peak growth during the line, peak)."""
    bridge = Bridge(args.wine_run, args.bridge, url)
    try:
        bridge.exchange(SMALL_LINE)
        before = bridge.peak_memory()
        start = time.perf_counter()
        answer = bridge.exchange(line)
        seconds = time.perf_counter() - start
        peak = bridge.peak_memory()
        if answer != expected:
            raise RuntimeError("unexpected answer: " + answer[:200].decode(errors="replace"))
    finally:
        bridge.close()
    return seconds, peak - before, peak


def large_lines(args, url):
    print(f"(b) large lines, {args.big_rounds} rounds each")
    per_mib = {}
    for mib in args.sizes:
        line = big_line(mib * MIB)
        seconds, direct, direct_growths, peaks, growths, floor = [], [], [], [], [], []
        for _ in range(args.big_rounds):
            took, growth, peak = measure_line(args, url, line, line)
            seconds.append(took)
            peaks.append(peak)
            growths.append(growth)
            floor.append(pipe_seconds(args, line))
            figures = direct_run(args, url, 1, f"--bytes={len(line)}")
            direct.append(figures["seconds"])
            direct_growths.append(figures["peak_growth"])
        per_mib[mib] = statistics.median(seconds) / mib
        direct_per_mib = statistics.median(direct) / mib
        peak, growth = statistics.median(peaks), statistics.median(growths)
        print(f"  {mib:3d} MiB: bridge {per_mib[mib] * 1000:7.2f} ms/MiB"
              f" (direct WinHTTP {direct_per_mib * 1000:7.2f} ms/MiB)   peak {peak / MIB:7.1f} MiB"
              f" ({peak / len(line):.2f}x line)   growth during the line {growth / MIB:7.1f} MiB"
              f" ({growth / len(line):.2f}x line, target < 3x:"
              f" {'met' if growth < 3 * len(line) else 'missed'})")
        print(f"           pipe floor {statistics.median(floor) / mib * 1000:7.2f} ms/MiB;"
              f" direct WinHTTP client: peak growth"
              f" {statistics.median(direct_growths) / len(line):.2f}x line (body included)")
    if len(args.sizes) >= 2:
        small, large = min(args.sizes), max(args.sizes)
        ratio = per_mib[large] / per_mib[small]
        print(f"  per-MiB cost {large} MiB / {small} MiB: {ratio:.2f} "
              f"(target <= 1.5: {'met' if ratio <= 1.5 else 'missed'})")


def flat_objects_line(size):
    """About `size` bytes: a request whose params are a flat array of empty objects."""
    head, tail = b'{"jsonrpc":"2.0","id":1,"method":"bench/flat","params":[', b"{}]}"
    return head + b"{}," * ((size - len(head) - len(tail)) // 3) + tail


def deep_line(size):
    """About `size` bytes: params holding arrays nested to the limit (with the line's own object
    and the params array, 127 levels)."""
    block = b"[" * 125 + b"0" + b"]" * 125
    head, tail = b'{"jsonrpc":"2.0","id":2,"method":"bench/deep","params":[', b"]}"
    count = (size - len(head) - len(tail)) // (len(block) + 1)
    return head + b",".join([block] * count) + tail


def deep_id_line(size, levels):
    """About `size` bytes: a request whose id is one long string inside `levels` objects, each
    the value of the member "a" of the one around it."""
    head = b'{"jsonrpc":"2.0","id":' + b'{"a":' * levels + b'"'
    tail = b'"' + b"}" * levels + b',"method":"bench/id"}'
    return head + b"x" * (size - len(head) - len(tail)) + tail


def id_of(line):
    """The compact id of a line made by deep_id_line: already compact and sorted."""
    start = line.index(b'"id":') + 5
    return line[start:line.index(b',"method"')]


def error_reply(id_json):
    return (b'{"error":{"code":-32000,"message":"vembra-mcp forward error: backend HTTP 500: '
            b'forward refused"},"id":' + id_json + b',"jsonrpc":"2.0"}')


def error_lines(args, server):
    print(f"(c) error replies beside relayed answers, {args.big_rounds} rounds each: ms per MiB,"
          " peak growth during the line as a multiple of the line")
    shapes = {"flat objects": (flat_objects_line, lambda line: b"1"),
              "127-deep": (deep_line, lambda line: b"2"),
              "id 1 deep": (lambda size: deep_id_line(size, 1), id_of),
              "id 125 deep": (lambda size: deep_id_line(size, 125), id_of)}
    per_mib, worst_growth = {}, {}
    for name, (make, id_json_of) in shapes.items():
        for mib in args.error_sizes:
            line = make(mib * MIB)
            id_json = id_json_of(line)
            figures = {"relay": ([], []), "error": ([], [])}
            for _ in range(args.big_rounds):
                for path, url, expected in (("relay", server.url, line),
                                            ("error", server.failing_url, error_reply(id_json))):
                    took, growth, _ = measure_line(args, url, line, expected)
                    figures[path][0].append(took)
                    figures[path][1].append(growth)
            row = {}
            for path, (seconds, growths) in figures.items():
                row[path] = (statistics.median(seconds) / mib * 1000, statistics.median(growths) / len(line))
                per_mib[(name, path, mib)] = row[path][0]
                worst_growth[(name, path)] = max(worst_growth.get((name, path), 0), row[path][1])
            print(f"  {name:12s} {mib:3d} MiB: relay {row['relay'][0]:7.2f} ms/MiB, growth"
                  f" {row['relay'][1]:.2f}x   error reply {row['error'][0]:7.2f} ms/MiB, growth"
                  f" {row['error'][1]:.2f}x")
    small, large = min(args.error_sizes), max(args.error_sizes)
    for name in shapes:
        for path in ("relay", "error"):
            ratio = per_mib[(name, path, large)] / per_mib[(name, path, small)]
            target = 3 if path == "error" else 2.2  # a relayed answer: about twice the line
            growth = worst_growth[(name, path)]
            print(f"  {name:12s} {path:5s}: per-MiB cost {large} MiB / {small} MiB {ratio:.2f}"
                  f" (target <= 1.5: {'met' if ratio <= 1.5 else 'missed'}); largest growth"
                  f" {growth:.2f}x line (target <= {target}x: {'met' if growth <= target else 'missed'})")
    for mib in args.error_sizes:
        deep, shallow = per_mib[("id 125 deep", "error", mib)], per_mib[("id 1 deep", "error", mib)]
        print(f"  error reply, id 125 deep / 1 deep, {mib} MiB: {deep:.2f} / {shallow:.2f} ms/MiB ="
              f" {deep / shallow:.2f} (target: depth adds no cost per MiB, about 1)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--bridge", required=True, help="vembra_mcp.exe")
    parser.add_argument("--direct", required=True, help="bench_direct_client.exe")
    parser.add_argument("--pipe-echo", required=True, help="bench_pipe_echo.exe")
    parser.add_argument("--forward-loop", required=True, help="bench_forward_loop.exe")
    parser.add_argument("--messages", type=int, default=500)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--big-rounds", type=int, default=3)
    parser.add_argument("--sizes", type=lambda text: [int(s) for s in text.split(",")],
                        default=[4, 64], help="line sizes in MiB, comma separated")
    parser.add_argument("--error-sizes", type=lambda text: [int(s) for s in text.split(",")],
                        default=[1, 16, 64], help="error-reply line sizes in MiB, comma separated")
    parser.add_argument("--only", choices=["small", "large", "errors"])
    args = parser.parse_args()

    server = EchoServerProcess()
    try:
        if args.only in (None, "small"):
            small_messages(args, server.url)
        if args.only in (None, "large"):
            large_lines(args, server.url)
        if args.only in (None, "errors"):
            error_lines(args, server)
    finally:
        server.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
