"""Reads a Wine prefix's registry the way Windows programs see it, through its own reg.exe."""
import re
import subprocess

VALUE_LINE = re.compile(r"^    (.*?)    (REG_[A-Z_]+)(?:    (.*))?$")


def query(wine_run, env, key):
    """Every key below `key` (itself included) by full name, each a dict of its values by name
    with (type, text) as reg.exe prints them; None when the key does not exist."""
    completed = subprocess.run([wine_run, "reg", "query", key, "/s"], env=env, capture_output=True,
                               text=True, errors="replace", timeout=120)
    if completed.returncode != 0:
        if "unable to find" in (completed.stdout + completed.stderr).lower():
            return None
        raise RuntimeError("reg query %s failed (%d): %s" % (key, completed.returncode,
                                                              completed.stderr.strip()))
    keys = {}
    current = None
    for line in completed.stdout.replace("\r\n", "\n").split("\n"):
        if line.startswith("HKEY_"):
            current = keys.setdefault(line.strip(), {})
        elif current is not None:
            match = VALUE_LINE.match(line)
            if match:
                current[match.group(1)] = (match.group(2), match.group(3) or "")
    return keys


def values(wine_run, env, key):
    """The values of one key by name, as text; None when the key does not exist."""
    keys = query(wine_run, env, key)
    if keys is None:
        return None
    own = next((v for k, v in keys.items() if k.lower() == _long_root(key).lower()), {})
    return {name: text for name, (_, text) in own.items()}


def packed_guid(guid):
    """A GUID as the installer's registry keys spell it: each part's hex digits reversed, the
    last two parts byte by byte."""
    parts = guid.strip("{}").upper().split("-")
    tail = parts[3] + parts[4]
    return (parts[0][::-1] + parts[1][::-1] + parts[2][::-1]
            + "".join(tail[i:i + 2][::-1] for i in range(0, len(tail), 2)))


def _long_root(key):
    root, _, rest = key.partition("\\")
    roots = {"HKLM": "HKEY_LOCAL_MACHINE", "HKCU": "HKEY_CURRENT_USER", "HKCR": "HKEY_CLASSES_ROOT"}
    return roots.get(root.upper(), root) + ("\\" + rest if rest else "")
