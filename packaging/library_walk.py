"""Every library that the packaged programs load, followed through the import tables of every
packaged PE file and of each library that the walk adds, transitively. The loader looks for a
program's imports, and for those of every library it loads (the application's app.so in data\\
too), in the program's own folder first, then in the system's; so each imported DLL must be:

  1. packaged in the install folder itself, beside the host;
  2. part of Windows (part_of_windows.py);
  3. or in the redistributable folder (VEMBRA_REDIST_DIR): the platform compiler's runtime,
     which the walk then places beside the host as well (app-local), and only what is needed.

Anything else is a MissingLibrary that names each such DLL and the file that imports it.
Libraries loaded by name at run time (LoadLibrary) appear in no table: they are packaged only
if they lie in the plug-in folder, which the packages take whole."""
import os

import part_of_windows
import pe_tables


class MissingLibrary(Exception):
    pass


class Walk:
    """What a walk found: app_local, the (name, source) pairs it takes from the redistributable
    folder; and, by lower-case DLL name, the spelling of each import met that the packages
    carry (packaged) or leave to Windows (windows), with the files that read them (pe_files)."""

    def __init__(self):
        self.app_local = []
        self.packaged = {}
        self.windows = {}
        self.pe_files = []

    def summary(self):
        def names(found):
            return ", ".join(sorted(found.values(), key=str.lower)) or "none"
        return ("imports of %d PE files followed: packaged %s; part of Windows %s; "
                "from VEMBRA_REDIST_DIR beside the host: %s"
                % (len(self.pe_files), names(self.packaged), names(self.windows),
                   ", ".join(name for name, _ in self.app_local) or "none"))


def _folder_files(folder):
    """Lower-case file name -> path of the files directly in a folder."""
    if not folder:
        return {}
    if not os.path.isdir(folder):
        raise MissingLibrary("VEMBRA_REDIST_DIR is no folder: %s" % folder)
    return {name.lower(): os.path.join(folder, name) for name in sorted(os.listdir(folder))
            if os.path.isfile(os.path.join(folder, name))}


def walk(files, redist_dir=""):
    """files: the (install path, source) pairs of everything the packages install, the install
    path relative to the install folder. Returns the Walk; raises MissingLibrary."""
    beside_host = {os.path.basename(relative).lower() for relative, _ in files
                   if os.path.dirname(relative) == ""}
    redistributable = _folder_files(redist_dir)
    found = Walk()
    missing = []
    pending = list(files)
    while pending:
        relative, source = pending.pop(0)
        try:
            imported = pe_tables.imports(source)
        except pe_tables.PeFormatError as error:
            raise MissingLibrary("cannot read the imports of %s: %s" % (relative, error)) from None
        if imported is None:
            continue
        found.pe_files.append(relative)
        for name in imported:
            key = name.lower()
            if key in beside_host:
                found.packaged.setdefault(key, name)
            elif part_of_windows.reason(name):
                found.windows.setdefault(key, name)
            elif key in redistributable:
                beside_host.add(key)
                found.packaged.setdefault(key, name)
                added = (os.path.basename(redistributable[key]), redistributable[key])
                found.app_local.append(added)
                pending.append(added)
            else:
                missing.append("%s, imported by %s (%s)" % (name, relative, source))
    if missing:
        where = ("nor in VEMBRA_REDIST_DIR (%s)" % redist_dir if redist_dir else
                 "and VEMBRA_REDIST_DIR, the folder of the platform compiler's redistributable "
                 "runtime, is not set")
        raise MissingLibrary("%s: neither packaged, nor part of Windows (packaging/"
                             "part_of_windows.py), %s" % ("; ".join(missing), where))
    return found
