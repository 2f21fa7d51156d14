"""A private Wine prefix made quickly from the build tree's prefix.

Registry files change while Wine runs, so they are copied; everything else of a prefix is only
read, so it is hard-linked (copied where linking is not possible)."""

import os
import shutil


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
