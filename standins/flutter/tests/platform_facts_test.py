"""Facts of the platform's wrapper (3.24.0) that only a compile of its own, or a compile and a
link, shows. Each case is one run of the real compile command of a stand-in plug-in source
(window_events.cc: C++17, the platform folder's headers, the stand-ins' shared folder), given a
small program instead:
- flutter_view_controller.h or flutter_engine.h alone makes PluginRegistrarManager available;
- CustomEncodableValue::type() is there whenever the compiler has RTTI, and only then;
- setting an EventChannel<EncodableValue>'s stream handler does not compile as C++17 with this
  toolchain, as with the platform's header, unless the stand-ins' workaround comes first;
- FlutterEngine::ReloadPlatformBrightness is declared and defined nowhere: a call compiles and
  does not link, while the same program without it links.

Arguments: SOURCE_DIR BUILD_DIR WRAPPER_APP_LIBRARY ENGINE_IMPORT_LIBRARY."""
import collections
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "tests", "support"))
import compile_commands  # noqa: E402

SOURCE_DIR, BUILD_DIR, WRAPPER_APP_LIBRARY, ENGINE_IMPORT_LIBRARY = sys.argv[1:5]
del sys.argv[1:5]

WORKAROUND = '#include "unique_ptr_output_workaround.h"\n'

EVENTS = """#include <flutter/event_channel.h>
#include <flutter/event_stream_handler_functions.h>
#include <flutter/standard_method_codec.h>
#include <memory>
void SetUp(flutter::BinaryMessenger* messenger) {
  flutter::EventChannel<flutter::EncodableValue> channel(
      messenger, "events", &flutter::StandardMethodCodec::GetInstance());
  channel.SetStreamHandler(
      std::make_unique<flutter::StreamHandlerFunctions<flutter::EncodableValue>>(nullptr, nullptr));
}
"""

MANAGER = """#include <flutter/{header}>
flutter::PluginRegistrarManager* Manager() {{ return flutter::PluginRegistrarManager::GetInstance(); }}
"""

CUSTOM_TYPE = """#include <flutter/encodable_value.h>
const void* Type(const flutter::CustomEncodableValue& value) { return &value.type(); }
"""

ENGINE_PROGRAM = """#include <flutter/flutter_engine.h>
int main() {{
  flutter::FlutterEngine engine{{flutter::DartProject(L"data")}};
  {call}
  return engine.messenger() != nullptr;
}}
"""

# error: None when the program must build, else a text that the failure must show.
Case = collections.namedtuple("Case", "source flags link error")

CASES = {
    "manager through flutter_view_controller.h":
        Case(MANAGER.format(header="flutter_view_controller.h"), [], False, None),
    "manager through flutter_engine.h":
        Case(MANAGER.format(header="flutter_engine.h"), [], False, None),
    "custom value's type with the compiler's RTTI": Case(CUSTOM_TYPE, [], False, None),
    "custom value's type without RTTI":
        Case(CUSTOM_TYPE, ["-fno-rtti"], False, "has no member named 'type'"),
    "event stream handler set without the workaround":
        Case(EVENTS, [], False, "const std::unique_ptr<flutter::EncodableValue"),
    "event stream handler set with the stand-ins' workaround first":
        Case(WORKAROUND + EVENTS, [], False, None),
    "engine program without a brightness reload": Case(ENGINE_PROGRAM.format(call=""), [], True, None),
    "engine program with a brightness reload":
        Case(ENGINE_PROGRAM.format(call="engine.ReloadPlatformBrightness();"), [], True,
             "undefined reference to `flutter::FlutterEngine::ReloadPlatformBrightness()'"),
}


def plugin_compile():
    """The build's compile of window_events.cc, a stand-in plug-in source on the wrapper."""
    for c in compile_commands.compiles(BUILD_DIR):
        if compile_commands.source_relative(c, SOURCE_DIR) == \
                os.path.join("standins", "plugins", "window_manager", "window_events.cc"):
            return c
    raise AssertionError("no compile of window_events.cc in " + BUILD_DIR)


# The compiler's messages in plain ASCII quotes, whatever the locale of the run.
ENVIRONMENT = dict(os.environ, LC_ALL="C")


def build(base, case, scratch):
    """Compiles (and links) the case's program with base's command; the last run's result."""
    source = os.path.join(scratch, "case.cc")
    with open(source, "w") as file:
        file.write(case.source)
    obj = os.path.join(scratch, "case.obj")
    words = compile_commands.for_source(base, source, obj) + case.flags
    if not case.link:
        words.append("-fsyntax-only")
    compiled = subprocess.run(words, cwd=base.directory, capture_output=True, text=True,
                              timeout=300, env=ENVIRONMENT)
    if compiled.returncode != 0 or not case.link:
        return compiled
    return subprocess.run([base.words[0], obj, WRAPPER_APP_LIBRARY, ENGINE_IMPORT_LIBRARY,
                           "-o", os.path.join(scratch, "case.exe")],
                          cwd=base.directory, capture_output=True, text=True, timeout=300,
                          env=ENVIRONMENT)


class PlatformFacts(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.base = plugin_compile()
        assert "-std=gnu++17" in cls.base.words or "-std=c++17" in cls.base.words, cls.base.command

    def test_each_case(self):
        for name, case in CASES.items():
            with self.subTest(name), tempfile.TemporaryDirectory() as scratch:
                result = build(self.base, case, scratch)
                output = result.stdout + result.stderr
                if case.error is None:
                    self.assertEqual(result.returncode, 0, output[-3000:])
                else:
                    self.assertNotEqual(result.returncode, 0, "built")
                    self.assertIn(case.error, output, output[-3000:])


if __name__ == "__main__":
    unittest.main()
