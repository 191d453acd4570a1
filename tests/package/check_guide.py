#!/usr/bin/env python3
"""Checks the guide of an unpacked package: every picture guide.md shows is in the package and is a PNG, and
guide.html holds the same sections and pictures. With --parameters LIST (the output of `tessaline-render --list`),
also that the guide's tables name every parameter the plug-in shows and no parameter it does not (a repeated group,
"S1 Sound … S8 Sound", stands for all its members). Prints the problems; exits 1 when there are any.

    check_guide.py PACKAGE_DIR [--parameters LIST]
"""

import argparse
import os
import re
import sys

IMAGE = re.compile(r"!\[[^\]]*\]\(([^)]+)\)")
HEADING = re.compile(r"^## (.+)$", re.MULTILINE)
# The member number of a repeated group: "S3 Level", "Mod 2 Dest", "Arp Step 12", "Vis Spec 7".
GROUP = [re.compile(r"^(S)[1-8]( .+)$"), re.compile(r"^(Mod )[1-8]( .+)$"), re.compile(r"^(.+ )\d{1,2}()$")]


def group_name(name):
    for pattern in GROUP:
        match = pattern.match(name)
        if match:
            return match.group(1) + "#" + match.group(2)
    return name


def table_names(text):
    """The names in the first column of the guide's parameter tables."""
    names = set()
    for line in text.splitlines():
        cells = line.split("|")
        if len(cells) < 4 or not line.startswith("|") or set(cells[1].strip()) <= set("-: "):
            continue
        first = cells[1].strip()
        if first == "Parameter":
            continue
        for part in re.split(r", | … ", first):
            names.add(part.strip())
    return names


def plugin_names(listing):
    """Shown names from `--list`: index, then the name up to the column of the label."""
    lines = listing.splitlines()
    header = lines[0]
    start, end = header.index("name"), header.index("label")
    return {line[start:end].strip() for line in lines[1:] if line.strip()}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("package")
    parser.add_argument("--parameters")
    args = parser.parse_args()
    problems = []
    text = open(os.path.join(args.package, "guide.md"), encoding="utf-8").read()
    page = open(os.path.join(args.package, "guide.html"), encoding="utf-8").read()
    pictures = IMAGE.findall(text)
    if not pictures:
        problems.append("guide.md shows no picture")
    for picture in pictures:
        path = os.path.join(args.package, picture)
        if not os.path.isfile(path) or open(path, "rb").read(8) != b"\x89PNG\r\n\x1a\n":
            problems.append("picture %s is not in the package as a PNG" % picture)
        if 'src="%s"' % picture not in page:
            problems.append("guide.html does not show %s" % picture)
    for heading in HEADING.findall(text):
        if ">%s</h2>" % heading.replace("&", "&amp;") not in page:
            problems.append("guide.html has no section %r" % heading)
    if args.parameters:
        shown = {group_name(n) for n in plugin_names(open(args.parameters, encoding="utf-8").read())}
        described = {group_name(n) for n in table_names(text)}
        for name in sorted(shown - described):
            problems.append("the guide has no row for %s" % name.replace("#", "N"))
        for name in sorted(described - shown):
            problems.append("the guide describes %s, which the plug-in does not show" % name.replace("#", "N"))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
