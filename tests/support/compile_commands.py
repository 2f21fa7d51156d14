"""A build tree's compile commands, as ninja writes them, sorted by the warning level each
source must have: the programs' own sources (bridge/src, host/src, win32/), everything else of
the source tree, and third-party code."""
import json
import os
import shlex
import subprocess

PRODUCT_WARNINGS = ["-Wall", "-Wextra", "-Wpedantic", "-Wshadow", "-Werror"]
TREE_WARNINGS = ["-Wall", "-Wextra"]
PRODUCT_FOLDERS = ("bridge/src/", "host/src/", "win32/")


class Compile:
    def __init__(self, entry):
        self.directory = entry["directory"]
        self.command = entry["command"]
        self.words = shlex.split(self.command)
        self.file = os.path.normpath(os.path.join(self.directory, entry["file"]))

    def has_all(self, flags):
        return all(flag in self.words for flag in flags)


def compiles(build_dir):
    """Every C and C++ compile of the tree in build_dir (resource scripts left out)."""
    listed = subprocess.run(["ninja", "-C", build_dir, "-t", "compdb"], capture_output=True,
                            text=True, check=True, timeout=120).stdout
    found = [Compile(entry) for entry in json.loads(listed)]
    return [c for c in found if c.file.endswith((".c", ".cc", ".cpp")) and "-c" in c.words]


def source_relative(compile_, source_dir):
    """The compiled file relative to the source tree, or None when it lies outside it."""
    relative = os.path.relpath(compile_.file, os.path.realpath(source_dir))
    return None if relative.startswith("..") else relative


def is_product_source(relative):
    return relative is not None and relative.startswith(PRODUCT_FOLDERS) and "/tests/" not in relative


def without_dependency_output(words):
    """The command without the dependency file it writes for ninja (-MD, -MT x, -MF x)."""
    kept, skip = [], False
    for word in words:
        if skip:
            skip = False
        elif word in ("-MT", "-MF"):
            skip = True
        elif word != "-MD":
            kept.append(word)
    return kept


def for_source(compile_, source, output):
    """The words of compile_'s command, made to compile source into output instead."""
    words = list(compile_.words)
    words[words.index("-c") + 1] = source
    words[words.index("-o") + 1] = output
    return without_dependency_output(words)
