#!/usr/bin/env python3
"""Where a control of a form lands on an 800x600 screen, read from Game.def.

    form_rect.py <Game.def> <form> <control>

Prints the centre "x y" of the control in window pixels. A control with a
"Position" sits there inside its parent; one without is placed by its margins
(centred on an axis with neither margin), as the forms lay themselves out.
"""
import re
import sys

UNSET = 32767.0
TOKEN = re.compile(r'"[^"]*"|\([^)]*\)|[{}=]|[^\s{}=]+')


def parse(text):
    tokens = TOKEN.findall(re.sub(r"//[^\n]*", "", text))
    pos = 0

    def block():
        nonlocal pos
        node = {"keys": {}, "children": []}
        while pos < len(tokens):
            t = tokens[pos]
            if t == "}":
                pos += 1
                return node
            if pos + 1 < len(tokens) and tokens[pos + 1] == "=":
                node["keys"][t] = tokens[pos + 2]
                pos += 3
                continue
            # "Name {" or "Type Name {"
            names = []
            while tokens[pos] != "{":
                names.append(tokens[pos])
                pos += 1
            pos += 1
            child = block()
            child["name"] = names[-1]
            node["children"].append(child)
        return node

    return block()


def pair(value, sep):
    value = value.strip("()")
    a, b = re.split(r"\s*" + sep + r"\s*", value)
    return float(a), float(b)


def place(node, parent_size):
    keys = node["keys"]
    w, h = pair(keys["Size"], "x") if "Size" in keys else parent_size
    if "Position" in keys:
        x, y = pair(keys["Position"], ",")
    else:
        def axis(extent, near, far, size):
            near = float(keys.get(near, UNSET))
            far = float(keys.get(far, UNSET))
            if near == UNSET and far == UNSET:
                return (extent - size) / 2, size
            if near == UNSET:
                return extent - far - size, size
            return near, (extent - near - far if far != UNSET else size)
        x, w = axis(parent_size[0], "LeftMargin", "RightMargin", w)
        y, h = axis(parent_size[1], "TopMargin", "BottomMargin", h)
    return x, y, w, h


def find(node, name, origin, size):
    for child in node["children"]:
        if child["name"] == "Controls":
            hit = find(child, name, origin, size)
            if hit:
                return hit
            continue
        x, y, w, h = place(child, size)
        ax, ay = origin[0] + x, origin[1] + y
        if child["name"] == name:
            return ax, ay, w, h
        hit = find(child, name, (ax, ay), (w, h))
        if hit:
            return hit
    return None


def main():
    root = parse(open(sys.argv[1], encoding="utf-8").read())
    forms = next(c for c in root["children"] if c["name"] == "Forms")
    form = next(c for c in forms["children"] if c["name"] == sys.argv[2])
    fx, fy, fw, fh = place(form, (800.0, 600.0))
    hit = find(form, sys.argv[3], (fx, fy), (fw, fh))
    if hit is None:
        sys.exit("no control %s on form %s" % (sys.argv[3], sys.argv[2]))
    x, y, w, h = hit
    print(int(x + w / 2), int(y + h / 2))


if __name__ == "__main__":
    main()
