#!/usr/bin/python3
"""Reads the client's output log through the AT-SPI bus, as a screen reader would.

Usage: a11y_read_log.py APP_NAME NEEDLE SECONDS [ROLE=NAME ...]
Finds the application, then an object with the log role named "Game output", and waits until a
line of it contains NEEDLE; then checks that a control of each ROLE (an AT-SPI role name such as
"push button") and NAME is in the same tree. Exits 1 when anything is missing.
"""
import sys
import time

import pyatspi


def walk(node, depth=0, limit=60):
    """Every object under `node`, depth first; a broken branch is skipped, not fatal."""
    if node is None or depth > limit:
        return
    yield node
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1, limit)


def text_of(node):
    try:
        text = node.queryText()
        return text.getText(0, -1)
    except NotImplementedError:
        return node.name or ""
    except Exception:
        return ""


def lines_of(log):
    lines = []
    for node in walk(log):
        if node is log:
            continue
        t = text_of(node)
        if t:
            lines.append(t)
    own = text_of(log)
    return lines or own.split("\n")


def find_log(app_name):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None or app_name not in (app.name or "").lower():
            continue
        for node in walk(app):
            try:
                if node.getRole() == pyatspi.ROLE_LOG and node.name == "Game output":
                    return app, node
            except Exception:
                continue
    return None, None


def check_controls(app, wanted):
    found = set()
    for node in walk(app):
        try:
            found.add(f"{node.getRoleName()}={node.name}")
        except Exception:
            continue
    missing = [w for w in wanted if w not in found]
    if missing:
        named = sorted(f for f in found if not f.endswith("="))
        print(f"a11y desktop test: not in the accessibility tree: {missing}; named objects: {named}", file=sys.stderr)
        return 1
    print(f"a11y desktop test: controls in the accessibility tree: {', '.join(wanted)}")
    return 0


def main():
    app_name, needle = sys.argv[1].lower(), sys.argv[2]
    deadline = time.monotonic() + float(sys.argv[3] if len(sys.argv) > 3 else 60)
    seen_apps, log = [], None
    while time.monotonic() < deadline:
        app, log = find_log(app_name)
        if log is not None:
            for line in lines_of(log):
                if needle in line:
                    print(f"a11y desktop test: log found in {app.name}; it reads: {line.strip()}")
                    return check_controls(app, sys.argv[4:])
        else:
            seen_apps = [a.name for a in pyatspi.Registry.getDesktop(0) if a is not None]
        time.sleep(0.5)
    if log is None:
        print(f"a11y desktop test: no log named 'Game output' in {app_name}; applications: {seen_apps}", file=sys.stderr)
    else:
        print(f"a11y desktop test: the log never showed {needle!r}; last lines: {lines_of(log)[-5:]}", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
