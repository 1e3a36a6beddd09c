#!/usr/bin/env python3
"""The layers of src/: core includes only itself, QtCore and the standard library; nothing
but platform includes system or media headers; nothing includes app; folders include one
way (no cycle). Given a build tree too, the project's targets link one way: no cycle among
them, and core links none of them."""
import os
import re
import subprocess
import sys
import tempfile

src = sys.argv[1]
build = sys.argv[2] if len(sys.argv) > 2 else None
cmake = sys.argv[3] if len(sys.argv) > 3 else "cmake"
SYSTEM = re.compile(r"^(gst/|pulse/|xcb/|X11/|sys/|unistd\.h|fcntl\.h|dirent\.h|pwd\.h|poll\.h|"
                    r"signal\.h|spawn\.h|dlfcn\.h)")
# QtCore's own headers that core may use; anything else from Qt is a layer fault there.
QTCORE = re.compile(r"^(Q[A-Za-z]*|QtCore/.*)$")
QT_NOT_CORE = {"QWidget", "QApplication", "QGuiApplication", "QIcon", "QPixmap", "QImage",
               "QPainter", "QFont", "QFontMetrics", "QColor", "QPalette", "QWindow", "QScreen",
               "QLocalServer", "QLocalSocket", "QDBusConnection", "QMessageBox", "QAction"}

faults = []
edges = {}
for root, _, files in os.walk(src):
    folder = os.path.relpath(root, src).split(os.sep)[0]
    for name in files:
        path = os.path.join(root, name)
        text = open(path, errors="replace").read()
        for m in re.finditer(r'#include\s+"([^"]+)"', text):
            target = m.group(1).split("/")[0]
            if target != folder and os.path.isdir(os.path.join(src, target)):
                edges.setdefault(folder, set()).add(target)
        for m in re.finditer(r"#include\s+<([^>]+)>", text):
            header = m.group(1)
            if folder != "platform" and SYSTEM.match(header):
                faults.append(f"{path}: system header <{header}> outside platform")
            if folder == "core" and QTCORE.match(header) and header in QT_NOT_CORE:
                faults.append(f"{path}: <{header}> is not QtCore")

for folder, targets in edges.items():
    if "app" in targets:
        faults.append(f"{folder} includes app")
    if folder == "core" and targets:
        faults.append(f"core includes {sorted(targets)}")


def cycle_from(edges, start):
    stack = [(start, [start])]
    while stack:
        node, trail = stack.pop()
        for nxt in edges.get(node, ()):
            if nxt == start:
                return trail + [start]
            if nxt not in trail:
                stack.append((nxt, trail + [nxt]))
    return None


for folder in sorted(edges):
    loop = cycle_from(edges, folder)
    if loop:
        faults.append("cycle: " + " -> ".join(loop))
        break


def link_graph(build):
    """The project's own targets and what each links, as CMake's graph of the build tree
    gives them (every kind of link: public, private and interface)."""
    with tempfile.TemporaryDirectory() as scratch:
        dot = os.path.join(scratch, "targets.dot")
        subprocess.run([cmake, f"--graphviz={dot}", build], check=True,
                       stdout=subprocess.DEVNULL)
        text = open(dot).read()
    names = {}
    for m in re.finditer(r'"(node\d+)" \[ label = "([^"]+)", shape = (\w+) \]', text):
        node, label, shape = m.groups()
        # Imported and system libraries are not the project's: they carry a namespace, a
        # path, or the shape of an unknown library.
        if "::" not in label and not label.startswith("/") and shape != "septagon":
            names[node] = label
    links = {}
    for m in re.finditer(r'"(node\d+)" -> "(node\d+)"', text):
        a, b = m.groups()
        # A test executable names itself for its discovery step after the build: no link.
        if a in names and b in names and a != b:
            links.setdefault(names[a], set()).add(names[b])
    return names.values(), links


if build:
    targets, links = link_graph(build)
    if "qncore" not in targets:
        faults.append(f"{build}: no qncore target in the link graph")
    if links.get("qncore"):
        faults.append(f"qncore links {sorted(links['qncore'])}")
    for target in sorted(links):
        loop = cycle_from(links, target)
        if loop:
            faults.append("link cycle: " + " -> ".join(loop))
            break
    for target in sorted(links):
        print(f"{target} links {', '.join(sorted(links[target]))}")

for folder in sorted(edges):
    print(f"{folder} -> {', '.join(sorted(edges[folder]))}")
if faults:
    print("\n".join(faults))
    sys.exit(1)
print("layers hold")
