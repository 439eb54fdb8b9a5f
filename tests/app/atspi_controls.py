#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Ortix developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads a running program's controls through the accessibility bus, as a screen reader does.

    atspi_controls.py PID NAME...
    atspi_controls.py --keys PID NAME...
    atspi_controls.py --prefix PID NAME...

Finds the application of process PID on the desktop, walks its tree and prints, as JSON, an
object mapping each NAME to the role and text of the accessible object of that name (null
when there is none); with --keys, to its role and the key bindings of its actions; with
--prefix, NAME is the start of the object's name, and the whole name is printed too. Exits
with 2 when the application is not on the bus.
"""

import json
import sys

import pyatspi


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def walk(node, depth=0):
    yield node
    if depth > 40:
        return
    for child in node:
        if child is not None:
            yield from walk(child, depth + 1)


def key_bindings(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return None
    return [action.getKeyBinding(i) for i in range(action.nActions)]


def main():
    args = sys.argv[1:]
    keys = args[:1] == ["--keys"]
    prefix = args[:1] == ["--prefix"]
    if keys or prefix:
        args = args[1:]
    pid = int(args[0])
    names = args[1:]
    app = application(pid)
    if app is None:
        print("no application of process %d on the accessibility bus" % pid, file=sys.stderr)
        return 2
    found = {name: None for name in names}
    for node in walk(app):
        key = node.name
        if prefix:
            key = next((name for name in names if node.name.startswith(name)), None)
        if key not in found or found[key] is not None:
            continue
        if keys:
            found[key] = {"role": node.getRoleName(), "keys": key_bindings(node)}
            continue
        try:
            text = node.queryText()
            content = text.getText(0, text.characterCount)
        except NotImplementedError:
            content = None
        found[key] = {"role": node.getRoleName(), "text": content, "name": node.name}
    print(json.dumps(found))
    return 0


if __name__ == "__main__":
    sys.exit(main())
