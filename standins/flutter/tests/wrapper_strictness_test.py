"""The client wrapper and the C interface reject what the platform's (3.24.0) reject, and accept
what they accept: the constructors that are explicit there are explicit here, the project's
paths are private, what the platform lacks is not here and what it has is. The cases are compiled
in one file, as C++17 against the platform folder's headers, by the cross compiler, each on a
line of its own: every rejected case must give an error on its line, no accepted one (the same
values made the allowed way, and the rest of the public face) may, and nothing else may fail.
As with the platform's, its headers do not compile as C++20.

Arguments: the C++ compiler, the platform folder."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

COMPILER, PLATFORM = sys.argv[1:3]
del sys.argv[1:3]

PRELUDE = """
#include <flutter/basic_message_channel.h>
#include <flutter/byte_streams.h>
#include <flutter/dart_project.h>
#include <flutter/encodable_value.h>
#include <flutter/event_channel.h>
#include <flutter/event_sink.h>
#include <flutter/event_stream_handler.h>
#include <flutter/event_stream_handler_functions.h>
#include <flutter/flutter_engine.h>
#include <flutter/flutter_view_controller.h>
#include <flutter/method_channel.h>
#include <flutter/method_result_functions.h>
#include <flutter/plugin_registrar_windows.h>
#include <flutter/standard_method_codec.h>
#include <flutter/texture_registrar.h>
#include <any>
#include <memory>
#include <string>
struct Reply {
  int kind;
  flutter::EncodableValue value;
};
void Use(const flutter::EncodableValue&);
"""

REJECTED = {
    "copy-list-init of a value": "flutter::EncodableValue value = {};",
    "aggregate that leaves a value to {}": "Reply reply{};",
    "aggregate with its value left out": "Reply reply = {1};",
    "value from {} as an argument": "Use({});",
    "project from a path by copy": 'flutter::DartProject project = std::wstring(L"data");',
    "registrar from a handle by copy": "flutter::PluginRegistrarWindows registrar = nullptr;",
    "project's paths read from outside":
        'flutter::DartProject project(L"data"); (void)project.assets_path();',
    "project's library path read from outside":
        'flutter::DartProject project(L"a", L"b", L"c"); (void)project.aot_library_path();',
    "custom value from std::any by copy": "flutter::CustomEncodableValue custom = std::any(1);",
    # What the platform's 3.24.0 lacks.
    "engine property of a GPU preference":
        "FlutterDesktopEngineProperties properties = {}; properties.gpu_preference = {};",
    "GPU preference type": "FlutterDesktopGpuPreference preference{}; (void)preference;",
    "method channel's name read back":
        'flutter::MethodChannel<> channel(nullptr, "m", nullptr); (void)channel.name();',
    "method invoked without its arguments":
        'flutter::MethodChannel<> channel(nullptr, "m", nullptr); channel.InvokeMethod("m");',
    "listen function without its value type": "flutter::StreamHandlerListen<> listen; (void)listen;",
    "method codec derived from":
        "struct Codec : flutter::StandardMethodCodec { Codec() : flutter::StandardMethodCodec(nullptr) {} };"
        " Codec codec;",
    "GPU surface's callback read back":
        "flutter::GpuSurfaceTexture texture(kFlutterDesktopGpuSurfaceTypeNone, nullptr);"
        " (void)texture.obtain_descriptor_callback();",
}

ACCEPTED = {
    "default-initialised value": "flutter::EncodableValue value; Use(value);",
    "value-initialised value": "flutter::EncodableValue value{}; Use(flutter::EncodableValue());",
    "aggregate with its value given": "Reply reply{1, flutter::EncodableValue()}; Use(reply.value);",
    "value from a string literal": 'flutter::EncodableValue value("text"); Use(value);',
    "values of the other kinds by copy":
        'flutter::EncodableValue flag = true; flutter::EncodableValue text = std::string("t");'
        " Use(flag); Use(text);",
    "project and view controller made directly":
        'flutter::DartProject project(L"data"); flutter::FlutterViewController controller(1, 2, project);',
    "project from three paths, entrypoint read back":
        'flutter::DartProject project(L"a", L"b", L"c"); (void)project.dart_entrypoint();'
        " (void)project.dart_entrypoint_arguments();",
    "custom value made directly, carried by copy":
        "flutter::EncodableValue value = flutter::CustomEncodableValue(std::any(1));"
        " Use(value); (void)std::any_cast<int>(std::get<flutter::CustomEncodableValue>(value));",
    "channels, results, sinks and handlers of the default value type":
        "flutter::MethodChannel<>* method = nullptr; flutter::BasicMessageChannel<>* basic = nullptr;"
        " flutter::EventChannel<>* events = nullptr; std::unique_ptr<flutter::MethodResult<>> result;"
        " std::unique_ptr<flutter::EventSink<>> sink; std::unique_ptr<flutter::StreamHandler<>> handler;"
        " flutter::MethodResultFunctions<>* functions = nullptr; flutter::MethodCall<>* call = nullptr;"
        " (void)method; (void)basic; (void)events; (void)functions; (void)call;",
    "stream handler from functions, and its error":
        "auto handler = std::make_unique<flutter::StreamHandlerFunctions<>>("
        " [](const flutter::EncodableValue*, std::unique_ptr<flutter::EventSink<>>&&)"
        " -> std::unique_ptr<flutter::StreamHandlerError<>> { return nullptr; },"
        " [](const flutter::EncodableValue*) { return std::make_unique<flutter::StreamHandlerError<>>("
        ' "code", "message", std::make_unique<flutter::EncodableValue>(1)); });'
        " flutter::EventChannel<> channel(nullptr, \"c\", nullptr); (void)channel; (void)handler;",
    "buffer control of both channel kinds":
        'flutter::MethodChannel<> method(nullptr, "m", nullptr); method.Resize(3); method.SetWarnsOnOverflow(false);'
        ' flutter::BasicMessageChannel<> basic(nullptr, "b", nullptr); basic.Resize(3); basic.SetWarnsOnOverflow(true);',
    # What the platform's 3.24.0 has.
    "view controller by copy-list-init":
        'flutter::FlutterViewController controller = {1, 2, flutter::DartProject(L"data")};',
    "custom value's type, with the compiler's RTTI and no switch set":
        "flutter::CustomEncodableValue custom(std::any(1)); (void)custom.type().name();",
    "GPU surface's descriptor obtained":
        "flutter::GpuSurfaceTexture texture(kFlutterDesktopGpuSurfaceTypeNone, nullptr);"
        " (void)texture.ObtainDescriptor(1, 2);",
    "texture unregistered by its id alone":
        "flutter::TextureRegistrar* textures = nullptr; bool ended = textures->UnregisterTexture(int64_t{1});"
        " (void)ended;",
    "byte stream reader of the three reads":
        "struct Reader : flutter::ByteStreamReader { uint8_t ReadByte() override { return 0; }"
        " void ReadBytes(uint8_t*, size_t) override {} void ReadAlignment(uint8_t) override {} };"
        " Reader reader; (void)reader.ReadInt32();",
    "brightness reload declared on the engine (it links nowhere: platform_facts)":
        "flutter::FlutterEngine* engine = nullptr; if (engine) engine->ReloadPlatformBrightness();",
    "layouts of the engine object and its properties, as the platform's on x64":
        "static_assert(sizeof(flutter::FlutterEngine) == 64);"
        " static_assert(sizeof(FlutterDesktopEngineProperties) == 48);",
}


def compile_text(text, standard):
    """Compiles a source text against the platform folder's headers; the compiler's run."""
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "cases.cc")
        with open(source, "w") as file:
            file.write(text)
        return subprocess.run(
            [COMPILER, f"-std={standard}", "-fsyntax-only", "-fmax-errors=0", "-DUNICODE",
             "-D_UNICODE", "-DNOMINMAX", "-DWIN32_LEAN_AND_MEAN", "-I", PLATFORM,
             "-I", os.path.join(PLATFORM, "cpp_client_wrapper", "include"), source],
            capture_output=True, text=True, timeout=600)


def compile_cases():
    """Compiles every case; yields the line of each case and the lines with an error."""
    lines = {}
    text = PRELUDE
    for number, (name, body) in enumerate({**REJECTED, **ACCEPTED}.items()):
        lines[name] = text.count("\n") + 1
        text += f"void Case{number}() {{ {body} }}\n"
    compiled = compile_text(text, "c++17")
    error_lines = {int(line) for line in re.findall(r"cases\.cc:(\d+):\d+: error:", compiled.stderr)}
    errors_elsewhere = [line for line in compiled.stderr.splitlines()
                        if "error:" in line and not re.search(r"cases\.cc:\d+:\d+: error:", line)]
    return lines, error_lines, errors_elsewhere, compiled.stderr


class WrapperStrictness(unittest.TestCase):
    def test_rejects_what_the_platform_rejects_and_nothing_else(self):
        lines, error_lines, errors_elsewhere, output = compile_cases()
        self.assertEqual(errors_elsewhere, [], output[-3000:])
        for name in REJECTED:
            with self.subTest(rejected=name):
                self.assertIn(lines[name], error_lines, f"{REJECTED[name]} compiled")
        for name in ACCEPTED:
            with self.subTest(accepted=name):
                self.assertNotIn(lines[name], error_lines, output[-3000:])
        self.assertLessEqual(error_lines, {lines[name] for name in REJECTED}, output[-3000:])

    def test_values_do_not_compile_as_cxx20_as_on_the_platform(self):
        # The variant's own ordering, which C++20's rewritten comparisons cannot resolve for a
        # variant that holds itself: a C++20 project would build here and not on the platform.
        text = "#include <flutter/encodable_value.h>\n"
        self.assertEqual(compile_text(text, "c++17").returncode, 0)
        compiled = compile_text(text, "c++20")
        self.assertNotEqual(compiled.returncode, 0)
        self.assertIn("depends on itself", compiled.stderr)


if __name__ == "__main__":
    unittest.main()
