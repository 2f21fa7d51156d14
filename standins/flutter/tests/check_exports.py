"""The engine library exports exactly the functions its headers declare, no more, no less.
Arguments: objdump, the library, the folders of its headers."""
import os
import re
import subprocess
import sys
import unittest

OBJDUMP, DLL = sys.argv[1:3]
INCLUDE_DIRS = sys.argv[3:]

# The platform's whole public C interface.
PUBLIC_INTERFACE = {
    # flutter_windows.h
    "FlutterDesktopViewControllerCreate", "FlutterDesktopViewControllerDestroy",
    "FlutterDesktopViewControllerGetViewId", "FlutterDesktopViewControllerGetEngine",
    "FlutterDesktopViewControllerGetView", "FlutterDesktopViewControllerForceRedraw",
    "FlutterDesktopViewControllerHandleTopLevelWindowProc", "FlutterDesktopEngineCreate",
    "FlutterDesktopEngineDestroy", "FlutterDesktopEngineRun", "FlutterDesktopEngineProcessMessages",
    "FlutterDesktopEngineReloadSystemFonts", "FlutterDesktopEngineGetPluginRegistrar",
    "FlutterDesktopEngineGetMessenger", "FlutterDesktopEngineGetTextureRegistrar",
    "FlutterDesktopEngineSetNextFrameCallback", "FlutterDesktopEngineProcessExternalWindowMessage",
    "FlutterDesktopViewGetHWND", "FlutterDesktopViewGetGraphicsAdapter",
    "FlutterDesktopPluginRegistrarGetView", "FlutterDesktopPluginRegistrarGetViewById",
    "FlutterDesktopPluginRegistrarRegisterTopLevelWindowProcDelegate",
    "FlutterDesktopPluginRegistrarUnregisterTopLevelWindowProcDelegate",
    "FlutterDesktopGetDpiForHWND", "FlutterDesktopGetDpiForMonitor",
    "FlutterDesktopResyncOutputStreams",
    # flutter_messenger.h
    "FlutterDesktopMessengerSend", "FlutterDesktopMessengerSendWithReply",
    "FlutterDesktopMessengerSendResponse", "FlutterDesktopMessengerSetCallback",
    "FlutterDesktopMessengerAddRef", "FlutterDesktopMessengerRelease",
    "FlutterDesktopMessengerIsAvailable", "FlutterDesktopMessengerLock",
    "FlutterDesktopMessengerUnlock",
    # flutter_plugin_registrar.h
    "FlutterDesktopPluginRegistrarGetMessenger", "FlutterDesktopRegistrarGetTextureRegistrar",
    "FlutterDesktopPluginRegistrarSetDestructionHandler",
    # flutter_texture_registrar.h
    "FlutterDesktopTextureRegistrarRegisterExternalTexture",
    "FlutterDesktopTextureRegistrarUnregisterExternalTexture",
    "FlutterDesktopTextureRegistrarMarkExternalTextureFrameAvailable",
}

DECLARATION = re.compile(r"FLUTTER_EXPORT\b[^;{]*?\b(\w+)\s*\(", re.S)


def declared_functions():
    names = set()
    for include_dir in INCLUDE_DIRS:
        for file_name in os.listdir(include_dir):
            if file_name.endswith(".h"):
                with open(os.path.join(include_dir, file_name), encoding="utf-8") as header:
                    text = re.sub(r"//[^\n]*|^\s*#[^\n]*", "", header.read(), flags=re.M)
                names.update(DECLARATION.findall(text))
    return names


def exported_functions():
    dump = subprocess.run([OBJDUMP, "-p", DLL], check=True, capture_output=True, text=True).stdout
    table = dump.split("[Ordinal/Name Pointer] Table", 1)[1]
    return set(re.findall(r"^\s*\[\s*\d+\]\s+(\w+)\s*$", table, re.M))


class ExportsTest(unittest.TestCase):
    def test_exports_match_the_headers(self):
        declared = declared_functions()
        self.assertIn("FlutterDesktopViewControllerCreate", declared)
        self.assertIn("StandinDartCallNative", declared)
        exported = exported_functions()
        self.assertEqual(sorted(declared - exported), [], "declared but not exported")
        self.assertEqual(sorted(exported - declared), [], "exported but not declared")
        extras = [name for name in exported if not name.startswith(("FlutterDesktop", "Standin"))]
        self.assertEqual(extras, [])

    def test_the_platforms_whole_public_interface_and_nothing_else_of_its_names(self):
        self.assertEqual(len(PUBLIC_INTERFACE), 41)
        public = {name for name in exported_functions() if name.startswith("FlutterDesktop")}
        self.assertEqual(sorted(PUBLIC_INTERFACE - public), [], "missing")
        self.assertEqual(sorted(public - PUBLIC_INTERFACE), [], "not the platform's")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
