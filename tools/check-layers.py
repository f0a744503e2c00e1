#!/usr/bin/env python3
"""Checks the layering of the source tree.

Every library is declared with vyra_library(NAME SOURCES ... LIBS ...) in the
CMakeLists.txt of its folder. Two rules hold:

* A widget-free library (any folder outside a widgets/ folder and outside
  src/app itself) includes no Qt Widgets or Qt Print Support header and links
  no such library.
* A library includes headers only from its own folder and from the folders of
  the libraries it links, directly or through them.

Prints every breach as "file:line: message" and exits 1 when there is one.
"""
import glob
import os
import re
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
SRC = os.path.join(ROOT, "src")

LIBRARY = re.compile(r"vyra_library\(\s*(\w+)(.*?)\)", re.S)
INCLUDE_LOCAL = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
INCLUDE_SYSTEM = re.compile(r"^\s*#\s*include\s+<([^>]+)>")


def widget_headers():
    names = set()
    for module in ("QtWidgets", "QtPrintSupport"):
        for folder in glob.glob("/usr/include/*/qt6/" + module) + glob.glob("/usr/include/qt6/" + module):
            names.update(n for n in os.listdir(folder) if n.startswith("Q") and "." not in n)
    # Enough to catch the common ones where the Qt headers are not installed.
    names.update({"QWidget", "QDialog", "QApplication", "QMainWindow", "QLabel", "QPushButton",
                  "QPrinter", "QPrintDialog"})
    return names


def libraries():
    libs = {}
    for path in glob.glob(os.path.join(SRC, "**", "CMakeLists.txt"), recursive=True):
        folder = os.path.dirname(path)
        text = open(path, encoding="utf-8").read()
        text = re.sub(r"#.*", "", text)
        for m in LIBRARY.finditer(text):
            body = m.group(2).split()
            links = body[body.index("LIBS") + 1:] if "LIBS" in body else []
            sources = body[body.index("SOURCES") + 1:body.index("LIBS")] if "SOURCES" in body else []
            # A source list built from a variable (a glob) stands for the
            # whole folder.
            files = None if any("$" in s for s in sources) else {
                os.path.normpath(os.path.join(folder, s)) for s in sources}
            libs[m.group(1)] = {"folder": folder, "links": links, "files": files}
    return libs


def closure(libs, name, seen=None):
    seen = set() if seen is None else seen
    for dep in libs.get(name, {}).get("links", []):
        if dep not in seen:
            seen.add(dep)
            closure(libs, dep, seen)
    return seen


def owner(libs, path):
    """The library whose folder holds `path` most closely."""
    best = None
    for name, lib in libs.items():
        folder = lib["folder"] + os.sep
        if path.startswith(folder) and (best is None or len(folder) > len(libs[best]["folder"]) + 1):
            best = name
    return best


def widget_free(folder):
    rel = os.path.relpath(folder, SRC).split(os.sep)
    return "widgets" not in rel and rel != ["app"]


def main():
    libs = libraries()
    widgets = widget_headers()
    problems = []
    for name, lib in sorted(libs.items()):
        allowed = closure(libs, name) | {name}
        free = widget_free(lib["folder"])
        if free:
            for dep in lib["links"]:
                if dep in ("Qt6::Widgets", "Qt6::PrintSupport") or dep.endswith("_widgets"):
                    problems.append(f"{os.path.relpath(lib['folder'], ROOT)}/CMakeLists.txt: "
                                    f"widget-free {name} links {dep}")
        for path in sorted(glob.glob(os.path.join(lib["folder"], "**", "*.[ch]*"), recursive=True)):
            if owner(libs, path) != name:
                continue  # a sub-folder with a library of its own
            if lib["files"] is not None and os.path.normpath(path) not in lib["files"]:
                continue  # an executable's source beside the library
            for number, line in enumerate(open(path, encoding="utf-8"), 1):
                where = f"{os.path.relpath(path, ROOT)}:{number}"
                m = INCLUDE_SYSTEM.match(line)
                if m and free and (m.group(1) in widgets or m.group(1).startswith(("QtWidgets", "QtPrintSupport"))):
                    problems.append(f"{where}: widget-free {name} includes <{m.group(1)}>")
                m = INCLUDE_LOCAL.match(line)
                if not m:
                    continue
                target = os.path.join(SRC, m.group(1))
                if not os.path.exists(target):
                    continue  # generated or relative to the file
                dep = owner(libs, target)
                if dep and dep not in allowed:
                    problems.append(f"{where}: {name} includes \"{m.group(1)}\" of {dep}, which it does not link")
    for p in problems:
        print(p)
    if problems:
        print(f"check-layers: {len(problems)} problem(s)", file=sys.stderr)
        return 1
    print(f"check-layers: {len(libs)} libraries, layering holds")
    return 0


if __name__ == "__main__":
    sys.exit(main())
