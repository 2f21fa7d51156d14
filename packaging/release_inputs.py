"""The build's list of what a release is made of, written once by the build
(packaging/release_inputs.txt in the build tree) and read by every package build and by the
release script: one "name=value" a line.

  version     the product version, major.minor.patch+build
  host_exe    vembranotes.exe
  bridge_exe  vembra_mcp.exe
  icon        the host's icon file
  platform    (one line each) a library that the host loads at start, installed beside it:
              the engine library and the plug-in libraries, as the host's link names them
  data        (one line each) a file or folder installed in data\\ beside the host: the
              application's app.so and flutter_assets\\, the platform's icudtl.dat
  plugin_dir  (optional) a team's plug-in folder: every DLL in it is installed beside the host
  redist_dir  (optional) the platform compiler's redistributable runtime libraries: those that
              the packaged files import are installed beside the host
  wixl        the package builder
  msiinfo     the package reader (optional; "msiinfo" on the PATH by default)
"""

REQUIRED = ("version", "host_exe", "bridge_exe", "icon", "wixl")
LISTS = ("platform", "data")


class InputsError(Exception):
    pass


def read(path):
    """The inputs as a dict; "platform" and "data" are lists in the file's order."""
    inputs = {name: [] for name in LISTS}
    inputs["msiinfo"] = "msiinfo"
    inputs["plugin_dir"] = inputs["redist_dir"] = ""
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError as error:
        raise InputsError("cannot read the build's inputs %s (build the target "
                          "vembra_release_files first): %s" % (path, error.strerror)) from None
    for number, line in enumerate(lines, 1):
        if not line:
            continue
        name, separator, value = line.partition("=")
        if not separator or not value:
            raise InputsError("the build's inputs %s, line %d, is not name=value: %r"
                              % (path, number, line))
        if name in LISTS:
            inputs[name].append(value)
        else:
            inputs[name] = value
    missing = [name for name in REQUIRED if name not in inputs]
    if missing:
        raise InputsError("the build's inputs %s lack %s" % (path, ", ".join(missing)))
    return inputs
