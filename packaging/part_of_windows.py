"""The libraries that a release may leave to Windows: every Windows 10 and later machine has
them, so the packages carry none of them. Each entry says why it is there. An import that is
neither packaged, nor here, nor in VEMBRA_REDIST_DIR stops the release (library_walk.py).

Not here, on purpose: the platform compiler's C++ runtime (msvcp140.dll, vcruntime140.dll,
vcruntime140_1.dll and their kin). Developer machines and build servers always have it, a clean
Windows machine does not; it comes from VEMBRA_REDIST_DIR and goes beside the host."""

# Names that begin so are API sets: contracts that the system's loader resolves to its own
# libraries, never files that an application ships.
API_SET_PREFIXES = {
    "api-ms-win-": "an API set, resolved by the loader of Windows 10 and later to a system "
                   "library (the Universal CRT's api-ms-win-crt-* among them)",
    "ext-ms-": "an extension API set, resolved by the loader to a system library",
}

# System libraries, by lower-case file name.
SYSTEM_LIBRARIES = {
    "ntdll.dll": "the native system interface under every other system library",
    "kernel32.dll": "the Win32 base: processes, threads, memory, files",
    "kernelbase.dll": "the Win32 base's implementation, behind kernel32.dll",
    "user32.dll": "windows, messages and input",
    "gdi32.dll": "graphics device interface: drawing, fonts, bitmaps",
    "advapi32.dll": "registry, security and services",
    "shell32.dll": "the shell: known folders, command lines, shell items",
    "shlwapi.dll": "the shell's light-weight helpers: paths, strings, streams",
    "shcore.dll": "per-monitor DPI and the shell's core helpers (Windows 8.1 and later)",
    "ole32.dll": "COM: apartments, objects, memory",
    "oleaut32.dll": "COM automation: BSTR, VARIANT, SAFEARRAY",
    "combase.dll": "COM and the Windows Runtime's base (Windows 8 and later)",
    "rpcrt4.dll": "remote procedure calls, COM's transport, UUIDs",
    "comctl32.dll": "the common controls",
    "comdlg32.dll": "the common dialogs: open, save, print",
    "uxtheme.dll": "visual styles",
    "dwmapi.dll": "the desktop window manager: title bar colours, composition",
    "imm32.dll": "the input method editor",
    "version.dll": "version resources of files",
    "winmm.dll": "multimedia timers and sound",
    "dbghelp.dll": "symbols and stack traces (a system copy)",
    "setupapi.dll": "devices and their drivers",
    "userenv.dll": "user profiles and environment blocks",
    "propsys.dll": "the property system",
    "crypt32.dll": "certificates and the data-protection API (DPAPI)",
    "bcrypt.dll": "cryptographic primitives (CNG)",
    "ncrypt.dll": "cryptographic key storage (CNG)",
    "secur32.dll": "security packages: authentication, TLS (SSPI)",
    "wintrust.dll": "signature verification (Authenticode)",
    "winhttp.dll": "the HTTP client",
    "wininet.dll": "the Internet client",
    "ws2_32.dll": "sockets",
    "iphlpapi.dll": "network interfaces and addresses",
    "dnsapi.dll": "name resolution",
    "winspool.drv": "the print spooler's client",
    "wtsapi32.dll": "sessions and their notifications",
    "powrprof.dll": "power settings",
    "d3d11.dll": "Direct3D 11",
    "d3d9.dll": "Direct3D 9",
    "dxgi.dll": "the DirectX graphics infrastructure: adapters, swap chains",
    "d3dcompiler_47.dll": "the shader compiler (a system copy from Windows 8.1 on)",
    "dcomp.dll": "DirectComposition",
    "d2d1.dll": "Direct2D",
    "dwrite.dll": "DirectWrite",
    "windowscodecs.dll": "the imaging component (WIC): image formats",
    "opengl32.dll": "OpenGL",
    "msvcrt.dll": "the system's own C runtime, which mingw-w64's programs use",
    "ucrtbase.dll": "the Universal CRT, part of Windows 10 and later",
}


def reason(name):
    """Why a DLL name is part of Windows, or None when it is not."""
    lower = name.lower()
    for prefix, why in API_SET_PREFIXES.items():
        if lower.startswith(prefix):
            return why
    return SYSTEM_LIBRARIES.get(lower)
