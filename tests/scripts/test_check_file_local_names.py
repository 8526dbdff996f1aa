#!/usr/bin/env python3
"""Cases of the file-local name check: each snippet defines `f` in one file of a target
whose other file has its own file-local `f`; the check must report the pair exactly when
the snippet's `f` is file-local, however the declaration is spelled."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                      "check_file_local_names.py")

OTHER_FILE = "namespace {\nvoid f() {}\n}\n"

FILE_LOCAL = {
    "static": "static void f() {}\n",
    "static in a namespace": "namespace pl {\nstatic void f() {}\n}\n",
    "anonymous namespace": "namespace {\nvoid f() {}\n}\n",
    "anonymous namespace in a namespace": "namespace pl {\nnamespace {\nint f() { return 0; }\n}\n}\n",
    "static declaration": "namespace pl {\nstatic int f(int);\n}\n",
    "static after a template head": "template <class T> static void f() {}\n",
    "static after an attribute": "[[nodiscard]] static int f() { return 0; }\n",
    "static before constexpr": "static constexpr int f() { return 0; }\n",
    "static after constexpr": "constexpr static int f() { return 0; }\n",
    "static after inline": "inline static int f() { return 0; }\n",
    "static on a line of its own": "static\nint f() { return 0; }\n",
    "template head on a line of its own": "namespace pl {\ntemplate <class T>\nstatic T f(T t) { return t; }\n}\n",
}

NOT_FILE_LOCAL = {
    "external function": "namespace pl {\nint f() { return 0; }\n}\n",
    "declaration of an external function": "namespace pl {\nint f(int);\n}\n",
    "static member function": "struct S {\n  static int f() { return 0; }\n};\n",
    "static member defined outside its class": "struct S {\n  static int f();\n};\nint S::f() { return 0; }\n",
}


def run_check(cases):
    """Runs the check once over one target per case, named by its index in `cases`, each
    of two files: the case's snippet and OTHER_FILE. Gives the exit code and the output."""
    with tempfile.TemporaryDirectory() as folder:
        for index, snippet in enumerate(cases):
            paths = []
            for name, text in (("snippet.cpp", snippet), ("other.cpp", OTHER_FILE)):
                path = os.path.join(folder, f"case{index}", name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as out:
                    out.write(text)
                paths.append(path)
            unity = os.path.join(folder, "build", "CMakeFiles", f"case{index}.dir", "Unity")
            os.makedirs(unity)
            with open(os.path.join(unity, "unity_0_cxx.cxx"), "w", encoding="utf-8") as batch:
                batch.write("".join(f'#include "{path}"\n' for path in paths))
        result = subprocess.run([sys.executable, SCRIPT, os.path.join(folder, "build")],
                                capture_output=True, text=True, check=False)
        return result.returncode, result.stdout + result.stderr


def reported(output, index):
    return any(line.startswith(f"case{index}: 'f' is file-local in ") and "snippet.cpp" in line
               and "other.cpp" in line for line in output.splitlines())


class FileLocalNameCases(unittest.TestCase):
    def test_every_spelling_of_a_file_local_function_is_caught(self):
        code, output = run_check(list(FILE_LOCAL.values()))
        self.assertEqual(code, 1, output)
        for index, case in enumerate(FILE_LOCAL):
            with self.subTest(case):
                self.assertTrue(reported(output, index), f"case{index} not reported; the check said:\n{output}")

    def test_functions_other_files_may_see_are_left_alone(self):
        code, output = run_check(list(NOT_FILE_LOCAL.values()))
        self.assertEqual(code, 0, output)
        self.assertIn(f"in any of {len(NOT_FILE_LOCAL)} targets", output)


if __name__ == "__main__":
    unittest.main()
