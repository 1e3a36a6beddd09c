"""Prints the accessibility tree of the program with the given process id, as a screen reader
reads it over AT-SPI: one JSON object a line (depth, role, name, description, states). With
"press NAME" it first runs the action of the push button of that name, as a screen reader's
user would. Debian's python3-pyatspi lives with the system's Python: run it with
/usr/bin/python3."""
import json
import sys

import pyatspi


def walk(node, depth):
    for child in node:
        if child is None:
            continue
        states = child.getState()
        print(json.dumps({
            "depth": depth,
            "role": child.getRoleName(),
            "name": child.name,
            "description": child.description,
            "showing": states.contains(pyatspi.STATE_SHOWING),
            "focusable": states.contains(pyatspi.STATE_FOCUSABLE),
        }))
        walk(child, depth + 1)


def find_button(node, name):
    for child in node:
        if child is None:
            continue
        if child.getRole() == pyatspi.ROLE_PUSH_BUTTON and child.name == name:
            return child
        found = find_button(child, name)
        if found:
            return found
    return None


def main():
    pid = int(sys.argv[1])
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            if len(sys.argv) > 3 and sys.argv[2] == "press":
                button = find_button(app, sys.argv[3])
                if button is None:
                    return 4
                button.queryAction().doAction(0)
            walk(app, 0)
            return 0
    return 3  # not registered (yet)


if __name__ == "__main__":
    sys.exit(main())
