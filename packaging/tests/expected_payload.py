"""What the package must hold, worked out from the build tree on its own: both programs, every
library they load that Windows does not provide (followed through the libraries' own imports),
and the application's data folder, each as a path below the install folder with "/" between
folders, mapped to the build's file."""
import os
import subprocess


def imported_libraries(objdump, path):
    """The names of the DLLs a program or library imports."""
    listing = subprocess.run([objdump, "-p", path], check=True, capture_output=True, text=True,
                             timeout=60).stdout
    return [line.split("DLL Name:", 1)[1].strip() for line in listing.splitlines()
            if "DLL Name:" in line]


def expected_payload(objdump, host_exe, bridge_exe, runtime_dir, system_dir):
    """The payload; system_dir is the Windows system folder whose libraries need no shipping."""
    system = {name.lower() for name in os.listdir(system_dir)}
    in_runtime = {name.lower(): name for name in os.listdir(runtime_dir)}
    payload = {"vembranotes.exe": host_exe, "vembra_mcp.exe": bridge_exe}
    data = os.path.join(runtime_dir, "data")
    for folder, _, names in os.walk(data):
        for name in names:
            source = os.path.join(folder, name)
            payload[os.path.relpath(source, runtime_dir).replace(os.sep, "/")] = source
    # The application's library in data/ loads at run time; what it imports must be there too.
    pending = [source for source in payload.values()
               if source.lower().endswith((".exe", ".dll", ".so"))]
    while pending:
        for library in imported_libraries(objdump, pending.pop()):
            key = library.lower()
            if key in system or key.startswith("api-ms-win-"):
                continue
            if key not in in_runtime:
                raise AssertionError("%s is imported but neither in the system folder nor in %s"
                                     % (library, runtime_dir))
            name = in_runtime[key]
            if name not in payload:
                payload[name] = os.path.join(runtime_dir, name)
                pending.append(payload[name])
    return payload


def files_below(folder):
    """Every file below a folder, as relative paths with "/" between folders."""
    return {os.path.relpath(os.path.join(base, name), folder).replace(os.sep, "/")
            for base, _, names in os.walk(folder) for name in names}
