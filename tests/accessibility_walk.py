"""The windows of one program as a screen reader reads them through AT-SPI.

    accessibility_walk.py PID

Waits (up to 30 s) until the program with that process id has registered with the AT-SPI
registry and shows a window, then writes its tree of accessible objects to standard output as
JSON: for every object its role, name, description, states, place on the screen (x, y, width,
height), the text of a text object (a short one with the place of every character), the value
of a value object (a spin button's), the names of the objects that label it, and its children.
Exit status 1 when the program never shows up.
"""

import json
import sys
import time

import pyatspi

TEXT_LIMIT = 4000  # characters of a text object's text that are read
CHARACTER_LIMIT = 64  # texts up to this long are read with the place of every character


def states_of(node):
    return sorted(pyatspi.stateToString(state) for state in node.getState().getStates())


def extents_of(node):
    try:
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    except NotImplementedError:
        return None
    return [box.x, box.y, box.width, box.height]


def text_of(node):
    try:
        text = node.queryText()
    except NotImplementedError:
        return None
    return text.getText(0, min(text.characterCount, TEXT_LIMIT))


def character_extents_of(node, text):
    """Where every character of a short text is drawn on the screen."""
    if text is None or len(text) > CHARACTER_LIMIT:
        return None
    boxes = []
    queried = node.queryText()
    for index in range(len(text)):
        box = queried.getCharacterExtents(index, pyatspi.DESKTOP_COORDS)
        boxes.append([box[0], box[1], box[2], box[3]])
    return boxes


def value_of(node):
    try:
        value = node.queryValue()
    except NotImplementedError:
        return None
    return {"current": value.currentValue, "minimum": value.minimumValue,
            "maximum": value.maximumValue}


def labels_of(node):
    names = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            names += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return names


def walk(node, depth=0):
    entry = {
        "role": node.getRoleName(),
        "name": node.name or "",
        "description": node.description or "",
        "states": states_of(node),
        "extents": extents_of(node),
        "labelledBy": labels_of(node),
        "children": [],
    }
    text = text_of(node)
    if text is not None:
        entry["text"] = text
        characters = character_extents_of(node, text)
        if characters is not None:
            entry["characterExtents"] = characters
    value = value_of(node)
    if value is not None:
        entry["value"] = value
    # A combo box's drop-down list holds its items; the lists of a window are walked whole.
    if depth < 40:
        for index in range(node.childCount):
            child = node.getChildAtIndex(index)
            if child is not None:
                entry["children"].append(walk(child, depth + 1))
    return entry


def find_application(pid, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for application in pyatspi.Registry.getDesktop(0):
            try:
                if application is not None and application.get_process_id() == pid and \
                        application.childCount > 0:
                    return application
            except Exception:  # an application that went away meanwhile
                continue
        time.sleep(0.1)
    return None


def main():
    pid = int(sys.argv[1])
    application = find_application(pid, 30)
    if application is None:
        print(f"no application of process {pid} on the accessibility bus", file=sys.stderr)
        return 1
    json.dump(walk(application), sys.stdout, ensure_ascii=False)
    return 0


if __name__ == "__main__":
    sys.exit(main())
