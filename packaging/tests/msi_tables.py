"""Reads a Windows Installer database with msitools' msiinfo: its tables, streams and summary."""
import ntpath
import os
import subprocess


def _msiinfo(*args, binary=False):
    # Summary times in UTC, whatever the machine's zone.
    return subprocess.run(["msiinfo", *args], check=True, capture_output=True, timeout=60,
                          text=not binary, env=dict(os.environ, TZ="UTC")).stdout


def table(msi, name):
    """The rows of a table, each a dict by column name ("" for a null value)."""
    lines = _msiinfo("export", msi, name).replace("\r\n", "\n").split("\n")
    columns = lines[0].split("\t")
    # Line 2 holds the column types, line 3 the table's name and its key columns.
    return [dict(zip(columns, line.split("\t"))) for line in lines[3:] if line]


def tables(msi):
    return set(_msiinfo("tables", msi).split())


def stream(msi, name):
    return _msiinfo("extract", msi, name, binary=True)


def summary(msi):
    """The summary information, by its printed names ("Template", "Subject", ...)."""
    result = {}
    for line in _msiinfo("suminfo", msi).splitlines():
        key, _, value = line.partition(": ")
        result[key.strip()] = value.strip()
    return result


def long_name(default_dir):
    """The long part of a "short|long" file or folder name."""
    return default_dir.split("|")[-1]


def installed_paths(msi, root="INSTALLDIR"):
    """Every file of the package as a path below the folder `root`, with "/" between folders,
    mapped to its File table row."""
    directories = {row["Directory"]: row for row in table(msi, "Directory")}
    components = {row["Component"]: row for row in table(msi, "Component")}

    def folder(directory):
        parts = []
        while directory != root:
            row = directories[directory]   # a KeyError: a file outside `root`
            name = long_name(row["DefaultDir"])
            if name != ".":
                parts.append(name)
            directory = row["Directory_Parent"]
        return "/".join(reversed(parts))

    result = {}
    for row in table(msi, "File"):
        base = folder(components[row["Component_"]]["Directory_"])
        result[ntpath.join(base, long_name(row["FileName"])).replace("\\", "/").lstrip("/")] = row
    return result
