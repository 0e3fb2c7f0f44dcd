#!/usr/bin/python3
"""The main window as a screen reader sees it over AT-SPI.

Prints the accessibility tree of the running Brenlowe (role, name,
description, value, states, actions, label relations) and fails when a
control a reader needs has no name. Run through tools/a11y-tree, which
starts a private session bus, the AT-SPI bus and the program.

  a11y_tree.py [--menu] [--rows N]

--menu   opens the profile menu (through the bar's own press action) and
         expects its tiles as named list items.
--rows N expects at least N rows in the job list.
"""
import argparse
import sys
import time

import pyatspi

KEPT_STATES = ("enabled", "focusable", "focused", "checked", "selected", "showing")

# What a reader must find on the main window, by name and role.
EXPECTED = [
    ("Load DVD", "push button"), ("Add Video", "push button"), ("Clear", "push button"),
    ("Edit", "push button"), ("Options", "push button"), ("Help", "push button"),
    ("Close", "push button"), ("Play", "push button"), ("Snapshot", "push button"),
    ("Convert", "push button"), ("Output Format", "push button"), ("Job list", "list"),
    ("Output Folder", "text"), ("More settings", "push button"), ("Position", "slider"),
    ("Preview volume", "slider"),
]


def the_app(timeout=60):
    desktop = pyatspi.Registry.getDesktop(0)
    for _ in range(timeout):
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name in ("Qovinta", "Brenlowe") and app.childCount:
                return app
        time.sleep(1)
    sys.exit("no Qovinta on the accessibility bus")


def walk(acc, depth=0, found=None):
    found = [] if found is None else found
    try:
        role, name, desc = acc.getRoleName(), acc.name, acc.description
        states = [pyatspi.stateToString(s) for s in acc.getState().getStates()]
    except Exception as error:  # an object gone while we looked
        print("  " * depth + f"(gone: {error})")
        return found
    actions, value, labels = [], "", []
    try:
        action = acc.queryAction()
        actions = [action.getName(i) for i in range(action.nActions)]
    except NotImplementedError:
        pass
    try:
        value = f" value={acc.queryValue().currentValue:g}"
    except NotImplementedError:
        pass
    for relation in acc.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            labels.append(relation.getTarget(0).name)
    line = f"[{role}] {name!r}"
    if labels:
        line += f" labelled by {labels!r}"
    if desc and desc != name:
        line += f" ({desc})"
    line += value + " " + ",".join(s for s in states if s in KEPT_STATES)
    if actions:
        line += f" {actions}"
    print("  " * depth + line)
    found.append((acc, role, name, labels, states))
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1, found)
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--menu", action="store_true")
    parser.add_argument("--rows", type=int, default=0)
    args = parser.parse_args()
    app = the_app()
    found = walk(app)
    missing = [f"{name} ({role})" for name, role in EXPECTED
               if not any(n == name and r == role for _, r, n, _, _ in found)]
    # A box, field or check box is read by its name or its caption.
    for _, role, name, labels, states in found:
        if role in ("combo box", "check box", "text", "slider") and "showing" in states \
                and not name and not labels:
            missing.append(f"a {role} without a name or caption")
    job_list = next((a for a, r, n, _, _ in found if n == "Job list" and r == "list"), None)
    # A list saved beside the program comes back too: at least the files added.
    if args.rows and (job_list is None or job_list.childCount < args.rows):
        missing.append(f"{args.rows} job list rows")
    if args.menu:
        bar = next(a for a, r, n, _, _ in found if n == "Output Format" and r == "push button")
        bar.queryAction().doAction(0)
        time.sleep(3)
        print("-- the profile menu open --")
        menu = next((a for a, r, n, _, _ in walk(app) if n == "Profiles" and r == "list"), None)
        tiles = [menu.getChildAtIndex(i) for i in range(menu.childCount)] if menu else []
        named = [t.name for t in tiles if t is not None and t.getRoleName() == "list item" and t.name]
        print(f"{len(named)} named profile tiles")
        if not named:
            missing.append("profile tiles")
    if missing:
        print("MISSING: " + "; ".join(missing))
        return 1
    print("every control has its name and role")
    return 0


if __name__ == "__main__":
    sys.exit(main())
