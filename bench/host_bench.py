"""Host start-up benchmark: vembranotes.exe with the stand-in platform under Wine.

Each round, timed from inside Wine by host_window_probe.exe (CreateProcess to the event):
  start      a first instance, until its main window is visible (the application shows it);
  hand-off   a second start while that instance runs, until it has ended (exit code 0);
  minimised  the same with the running instance's main window minimised first;
  floor      a bare Windows program started and ended (the probe itself with no command):
             what any process start costs under Wine.
Then the first instance is ended and the next round begins. Prints each figure's median over
the rounds (and its spread), and the ratios of the medians.

Run through bench/run_host_bench.sh, which builds the programs and starts Xvfb and Wine.
"""
import argparse
import json
import os
import statistics
import subprocess
import tempfile
import time

from shared_helpers import free_port


class Probe:
    def __init__(self, wine_run, probe, runtime_dir):
        self.wine_run = wine_run
        self.probe = probe
        self.runtime_dir = runtime_dir

    def run(self, *args, env=None):
        # Files, not pipes: a host that the probe starts keeps what it inherited open, and a
        # pipe would not end before the host does.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            completed = subprocess.run([self.wine_run, self.probe, *args], cwd=self.runtime_dir,
                                       stdout=out, stderr=err, timeout=120,
                                       env=dict(env or os.environ, WINEDEBUG="-all"))
            out.seek(0)
            err.seek(0)
            completed.stdout = out.read().decode(errors="replace")
            completed.stderr = err.read().decode(errors="replace")
        return completed

    def last_line(self, *args, env=None):
        completed = self.run(*args, env=env)
        lines = completed.stdout.strip().splitlines()
        if not lines:
            raise RuntimeError("probe %s: exit %d, %s" % (args, completed.returncode, completed.stderr))
        return lines[-1]

    def wait_gone(self, timeout=60):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if json.loads(self.last_line("mutex-free"))["free"]:
                return
            time.sleep(0.2)
        raise RuntimeError("the host did not end")


def round_figures(probe, host_exe):
    env = dict(os.environ, STANDIN_AGENT_API_PORT=str(free_port()),
               STANDIN_AUTOMATION_PORT_FILE=os.path.join(tempfile.gettempdir(), "host-bench.port"))
    figures = {"start": float(probe.last_line("time-start", host_exe, env=env))}
    try:
        for name, prepare in (("hand-off", None), ("minimised", "minimize")):
            if prepare:
                probe.run(prepare)
            handed = json.loads(probe.last_line("time-run", host_exe, env=env))
            if handed["exit_code"] != 0:
                raise RuntimeError("second start ended with %s" % handed["exit_code"])
            figures[name] = handed["ms"]
    finally:
        probe.run("quit", "0")
        probe.wait_gone()
    figures["floor"] = json.loads(probe.last_line("time-run", probe.probe))["ms"]
    return figures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--host", required=True)
    parser.add_argument("--rounds", type=int, default=7)
    args = parser.parse_args()
    runtime_dir = os.path.dirname(os.path.abspath(args.host))
    probe = Probe(args.wine_run, args.probe, runtime_dir)
    probe.wait_gone()  # no instance of an earlier run in the way

    rounds = []
    for n in range(args.rounds + 1):
        figures = round_figures(probe, args.host)
        if n == 0:
            print("warm-up round (not counted): " + ", ".join("%s %.0f ms" % kv for kv in figures.items()))
            continue
        rounds.append(figures)
        print("round %d: %s" % (n, ", ".join("%s %.0f ms" % kv for kv in figures.items())))

    medians = {}
    print("\nmedians over %d rounds (min..max):" % len(rounds))
    for name in ("start", "hand-off", "minimised", "floor"):
        values = [r[name] for r in rounds]
        medians[name] = statistics.median(values)
        print("  %-10s %7.0f ms   (%.0f..%.0f)" % (name, medians[name], min(values), max(values)))
    print("ratios of medians:")
    print("  start / floor      %.2f" % (medians["start"] / medians["floor"]))
    print("  hand-off / floor   %.2f" % (medians["hand-off"] / medians["floor"]))
    print("  minimised / hand-off %.2f" % (medians["minimised"] / medians["hand-off"]))


if __name__ == "__main__":
    main()
