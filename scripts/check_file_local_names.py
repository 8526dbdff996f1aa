#!/usr/bin/env python3
"""Fails when a call in one source file of a target could reach another file's file-local function.

The libraries and the test executables compile several files as one translation unit
(CMake's unity build). The file-local functions of those files (in an anonymous
namespace, or `static` at namespace scope) then share one scope with everything the
batch includes, so overload resolution can pick across files and a call can silently
bind to another file's function. Two rules keep every call to its own file:
- no two files of one target define a file-local function of the same name;
- no file defines a file-local function named like a function that a project header
  included (directly or not) by another file of the target declares at namespace scope:
  that file's calls to the header's function could bind to this one.
Types and variables of the same name are a compile error in one batch, so only functions
are looked at; and since a batch's files change whenever a file is added before them,
the rules hold for every pair of files of one target, not only for today's batches.

Usage: check_file_local_names.py <build folder>. It reads the batches CMake generated
under the build folder (Unity/unity_*_cxx.cxx) to learn each target's files, and each
file's definitions from universal-ctags. Prints one line per clash, exits 1 when there
is one, 2 when it cannot run.
"""

import collections
import glob
import json
import os
import re
import shutil
import subprocess
import sys

# Names the language or GoogleTest look up by name, so each file must use them as they
# are; their parameters are the file's own types, which no other file can pass.
REQUIRED_NAMES = re.compile(r"^(operator\b.*|PrintTo|TEST\w*|TYPED_TEST\w*|INSTANTIATE_\w+|FRIEND_TEST)$")
INCLUDE = re.compile(r'^#include "(.+)"\s*$')


def target_sources(build_dir):
    """Maps each target to the source files its batches include."""
    sources = collections.defaultdict(set)
    pattern = os.path.join(build_dir, "**", "CMakeFiles", "*.dir", "Unity", "unity_*_cxx.cxx")
    for batch in glob.glob(pattern, recursive=True):
        target = os.path.basename(os.path.dirname(os.path.dirname(batch)))[: -len(".dir")]
        with open(batch, encoding="utf-8") as lines:
            for line in lines:
                match = INCLUDE.match(line)
                if match:
                    sources[target].add(os.path.realpath(match.group(1)))
    return sources


def is_file_local(tag):
    scope = tag.get("scope", "")
    if tag.get("scopeKind") == "namespace" and "__anon" in scope:
        return True
    # ctags' own mark, not the tag's line: `static` may follow a template head, an
    # attribute or `constexpr`, or stand on the line before the name. Its "file" field is
    # no substitute: it also marks plain prototypes in a .cpp and misses statics in headers.
    at_namespace_scope = tag.get("scopeKind") in (None, "namespace")
    return at_namespace_scope and "static" in tag.get("properties", "").split(",")


def function_tags(files):
    """The functions and function declarations ctags finds in `files`, one tag each."""
    if not files:
        return
    command = ["ctags", "--output-format=json", "--language-force=C++", "--kinds-C++=+p", "--fields=+sZKe",
               "--fields-C++=+{properties}", "--extras=-q", "-o", "-"] + sorted(files)
    listing = subprocess.run(command, capture_output=True, text=True, check=True).stdout
    for line in listing.splitlines():
        tag = json.loads(line)
        if tag.get("_type") == "tag" and tag.get("kind") in ("function", "prototype"):
            yield tag


def file_local_functions(files):
    """Maps each file to the names of the file-local functions it declares or defines."""
    names = collections.defaultdict(set)
    for tag in function_tags(files):
        name = tag["name"]
        if name.startswith("__anon") or REQUIRED_NAMES.match(name) or not is_file_local(tag):
            continue
        names[os.path.realpath(tag["path"])].add(name)
    return names


def project_headers(root):
    """Maps each path suffix of every project header ("common/x.h", "x.h") to the headers ending so."""
    by_suffix = collections.defaultdict(list)
    for folder in ("core", "shell", "views", "processes", "editor", "tests", "bench", "fuzz"):
        for header in glob.glob(os.path.join(root, folder, "**", "*.h"), recursive=True):
            parts = os.path.relpath(header, root).split(os.sep)
            for i in range(len(parts)):
                by_suffix["/".join(parts[i:])].append(os.path.realpath(header))
    return by_suffix


def direct_includes(path, by_suffix):
    found = []
    with open(path, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            match = re.match(r'^\s*#\s*include\s+"([^"]+)"', line)
            if not match:
                continue
            beside = os.path.realpath(os.path.join(os.path.dirname(path), match.group(1)))
            found.extend([beside] if os.path.isfile(beside) else by_suffix.get(match.group(1), []))
    return found


def reachable_headers(path, by_suffix, cache):
    """The project headers `path` includes, directly or through other headers."""
    if path not in cache:
        seen, stack = set(), [path]
        while stack:
            for header in direct_includes(stack.pop(), by_suffix):
                if header not in seen:
                    seen.add(header)
                    stack.append(header)
        cache[path] = seen
    return cache[path]


def header_functions(headers):
    """Maps each header to the names of the functions it declares at namespace scope."""
    names = collections.defaultdict(set)
    for tag in function_tags(headers):
        if tag.get("scopeKind") in (None, "namespace") and not is_file_local(tag):
            names[os.path.realpath(tag["path"])].add(tag["name"])
    return names


def shadowed_header_names(sources, names, root):
    by_suffix = project_headers(root)
    cache = {}
    reached = {path: reachable_headers(path, by_suffix, cache) for files in sources.values() for path in files}
    declared = header_functions(set().union(*reached.values()))
    found = []
    for target in sorted(sources):
        files = sorted(sources[target])
        visible = {path: set().union(set(), *(declared.get(h, set()) for h in reached[path])) for path in files}
        for path in files:
            for name in sorted(names.get(path, ())):
                callers = [other for other in files if other != path and name in visible[other]]
                if callers:
                    found.append(f"{target}: '{name}' is file-local in {os.path.relpath(path, root)}, and a header "
                                 f"declares it for {len(callers)} other files, e.g. {os.path.relpath(callers[0], root)}")
    return found


def clashes(sources, names, root):
    found = []
    for target in sorted(sources):
        defined_in = collections.defaultdict(list)
        for path in sorted(sources[target]):
            for name in names.get(path, ()):
                defined_in[name].append(os.path.relpath(path, root))
        for name in sorted(defined_in):
            if len(defined_in[name]) > 1:
                found.append(f"{target}: '{name}' is file-local in " + ", ".join(defined_in[name]))
    return found


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[0])
        print("usage: check_file_local_names.py <build folder>")
        return 2
    if shutil.which("ctags") is None:
        print("check_file_local_names: ctags (universal-ctags) is not installed")
        return 2
    sources = target_sources(sys.argv[1])
    if not sources:
        print(f"check_file_local_names: no unity batches under {sys.argv[1]}")
        return 2
    root = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))
    names = file_local_functions(set().union(*sources.values()))
    found = clashes(sources, names, root) + shadowed_header_names(sources, names, root)
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} file-local names another file of the same target can reach: name each for its file, "
              "or share one definition from a header")
        return 1
    print(f"No call can reach another file's file-local function in any of {len(sources)} targets.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
