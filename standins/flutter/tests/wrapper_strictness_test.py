"""The client wrapper rejects what the platform's wrapper rejects: the constructors that are
explicit there are explicit here. The cases are compiled in one file, as C++17 against the
platform folder's headers, by the cross compiler, each on a line of its own: every rejected
case must give an error on its line, no accepted one (the same values made the allowed way)
may, and nothing else may fail.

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
#include <flutter/dart_project.h>
#include <flutter/encodable_value.h>
#include <flutter/flutter_view_controller.h>
#include <flutter/plugin_registrar_windows.h>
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
    "view controller by copy-list-init":
        'flutter::FlutterViewController controller = {1, 2, flutter::DartProject(L"data")};',
    "registrar from a handle by copy": "flutter::PluginRegistrarWindows registrar = nullptr;",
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
}


def compile_cases():
    """Compiles every case; yields the line of each case and the lines with an error."""
    lines = {}
    text = PRELUDE
    for number, (name, body) in enumerate({**REJECTED, **ACCEPTED}.items()):
        lines[name] = text.count("\n") + 1
        text += f"void Case{number}() {{ {body} }}\n"
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "cases.cc")
        with open(source, "w") as file:
            file.write(text)
        compiled = subprocess.run(
            [COMPILER, "-std=c++17", "-fsyntax-only", "-fmax-errors=0", "-DUNICODE", "-D_UNICODE",
             "-DNOMINMAX", "-DWIN32_LEAN_AND_MEAN", "-I", PLATFORM,
             "-I", os.path.join(PLATFORM, "cpp_client_wrapper", "include"), source],
            capture_output=True, text=True, timeout=600)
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


if __name__ == "__main__":
    unittest.main()
