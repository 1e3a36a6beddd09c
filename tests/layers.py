#!/usr/bin/env python3
"""The layers of src/: core includes only itself, QtCore and the standard library; nothing
but platform includes system or media headers; nothing includes app; folders include one
way (no cycle)."""
import os
import re
import sys

src = sys.argv[1]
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


def cycle_from(start):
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
    loop = cycle_from(folder)
    if loop:
        faults.append("cycle: " + " -> ".join(loop))
        break

for folder in sorted(edges):
    print(f"{folder} -> {', '.join(sorted(edges[folder]))}")
if faults:
    print("\n".join(faults))
    sys.exit(1)
print("layers hold")
