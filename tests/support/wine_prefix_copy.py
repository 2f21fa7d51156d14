"""Private Wine prefixes, made quickly for tests that need settings or trust of their own.

A private prefix is never copied from the build tree's prefix: that prefix's wineserver keeps
registry changes in memory and writes them out only every 30 s or when it ends (Wine 8's
RegFlushKey writes nothing), so a copy of it may lack the last changes and, in the first half
minute of a fresh prefix, holds no registry at all. Such a copy starts without Wine's crypto
providers: no certificate chain verifies there, and every TLS session is refused with 12157.

Copies come instead from a copy source beside the build tree's prefix (`<prefix>-copy-source`),
made once by a wineboot of its own under a wineserver of its own, which has ended (and written
the registry) before the source is marked ready. No Wine program runs in the source afterwards.

A copy gets registry files of its own (they change while Wine runs; a wineserver writes a file
with more than one link in place, so a linked one would change the source); everything else of a
prefix is only read, so it is hard-linked (copied where linking is not possible)."""

import fcntl
import os
import shutil
import subprocess

READY_MARK = ".copy-source-ready"
# Written by wineboot; without them a prefix has no registry.
REGISTRY_FILES = ("system.reg", "user.reg", "userdef.reg")
# A key that wineboot registers late and that every certificate check needs.
CRYPTO_PROVIDERS_KEY = "[Software\\\\Microsoft\\\\Cryptography\\\\Defaults\\\\Provider\\\\"
WINESERVER = shutil.which("wineserver", path="/usr/lib/wine:" + os.environ.get("PATH", ""))


def link_or_copy(source, target):
    if source.endswith(".reg"):
        return shutil.copy2(source, target)
    try:
        os.link(source, target)
    except OSError:
        shutil.copy2(source, target)
    return target


def copy_prefix(source, target, ignore=None):
    shutil.copytree(source, target, symlinks=True, copy_function=link_or_copy, ignore=ignore)


def copy_source_path(prefix):
    return os.path.abspath(prefix).rstrip("/") + "-copy-source"


def registry_problem(prefix):
    """What the prefix's registry files lack, or None when they hold a whole registry."""
    for name in REGISTRY_FILES:
        path = os.path.join(prefix, name)
        if not os.path.isfile(path) or os.path.getsize(path) == 0:
            return "%s has no %s" % (prefix, name)
    with open(os.path.join(prefix, "system.reg"), encoding="utf-8", errors="replace") as registry:
        if not any(line.startswith(CRYPTO_PROVIDERS_KEY) for line in registry):
            return "%s/system.reg registers no crypto provider" % prefix
    return None


def end_wineserver(env, timeout=60):
    """Waits for the prefix's wineserver to end by itself, which writes its registry; ends it
    when it does not. Nothing happens when none runs."""
    try:
        subprocess.run([WINESERVER, "-w"], env=env, check=False, timeout=timeout)
    except subprocess.TimeoutExpired:
        subprocess.run([WINESERVER, "-k"], env=env, check=False, timeout=timeout)
        subprocess.run([WINESERVER, "-w"], env=env, check=False, timeout=timeout)


def make_copy_source(wine_run, source):
    env = dict(os.environ, WINEPREFIX=source, WINE_RUN_PREFIX=source, WINEDEBUG="-all")
    end_wineserver(env)  # one left by an attempt that was cut short
    shutil.rmtree(source, ignore_errors=True)
    # wine-run makes the prefix on first use; its wineserver ends a few seconds after the last
    # program, and writes the registry as it ends.
    subprocess.run([wine_run, "cmd", "/c", "exit"], env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False, timeout=600)
    end_wineserver(env)
    problem = registry_problem(source)
    if problem:
        raise RuntimeError("the prefix copy source is incomplete: " + problem)
    open(os.path.join(source, READY_MARK), "w").close()


def copy_source(wine_run, prefix):
    """The copy source beside `prefix`, made first if there is none yet (one maker at a time;
    the others wait for it)."""
    source = copy_source_path(prefix)
    if not os.path.exists(os.path.join(source, READY_MARK)):
        with open(source + ".making", "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            if not os.path.exists(os.path.join(source, READY_MARK)):
                make_copy_source(wine_run, source)
    return source


def make_private_prefix(wine_run, prefix, target, leave_out=()):
    """A private prefix at `target` for a test of the build tree whose prefix is `prefix`,
    copied from that prefix's copy source without the files named by the glob patterns in
    `leave_out`. Whoever starts a Wine program in it ends its wineserver too."""
    copy_prefix(copy_source(wine_run, prefix), target,
                ignore=shutil.ignore_patterns(READY_MARK, *leave_out))
    return target
