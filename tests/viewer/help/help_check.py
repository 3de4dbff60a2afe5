#!/usr/bin/env python3
"""Reads the compiled vistrel.chm back with CHMLIB (python3-chm) and checks what a reader relies on.

- every page of the sources is in the file, and the table of contents and the index name every
  page the file holds;
- the key page names every key the viewer answers to;
- the title is the one the help viewer's window shows, and the German text survived the
  conversion to the help's code page.
Exit 0 passes; the failures are listed otherwise.
"""

import argparse
import html
import pathlib
import re
import sys

from chm import chm, chmlib

# Every key of the viewer's key table (virtual-key code, label on the key page). F1 … F12 follow.
KEYS = [
    (9, "Tab"), (13, "Enter"), (27, "Esc"), (32, "Leertaste"),
    (37, "\u2190"), (39, "\u2192"),
    (65, "A"), (67, "C"), (68, "D"), (77, "M"), (81, "Q"), (82, "R"),
    (49, "1"), (51, "3"), (55, "7"),
    (69, "E"), (72, "H"), (73, "I"), (75, "K"), (80, "P"), (83, "S"), (84, "T"), (87, "W"),
] + [(111 + n, "F%d" % n) for n in range(1, 13)]

CODE_PAGE = "cp1252"
TITLE = "Vistrel-Hilfe"


def chm_pages(help_file):
    pages = []

    def collect(_file, unit, _context):
        path = unit.path.decode(CODE_PAGE)
        if path.endswith(".html"):
            pages.append(path.lstrip("/"))
        return chmlib.CHM_ENUMERATOR_CONTINUE

    chmlib.chm_enumerate(help_file.file, chmlib.CHM_ENUMERATE_NORMAL, collect, None)
    return sorted(pages)


def read_object(help_file, name):
    found, unit = help_file.ResolveObject(("/" + name).encode())
    if found != chmlib.CHM_RESOLVE_SUCCESS:
        return None
    size, data = help_file.RetrieveObject(unit)
    return data[:size].decode(CODE_PAGE)


def named_pages(sitemap):
    return {html.unescape(v) for v in re.findall(r'<param\s+name="Local"\s+value="([^"]*)"',
                                                 sitemap, re.IGNORECASE)}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--chm", required=True)
    parser.add_argument("--sources", required=True, help="folder of the help's HTML sources")
    args = parser.parse_args()

    failures = []
    help_file = chm.CHMFile()
    if not help_file.LoadCHM(args.chm.encode()):
        print("FAIL: %s cannot be opened as a CHM file" % args.chm)
        return 1

    pages = chm_pages(help_file)
    sources = sorted(p.name for p in pathlib.Path(args.sources).glob("*.html"))
    for missing in sorted(set(sources) - set(pages)):
        failures.append("page %s of the sources is not in the help file" % missing)

    contents = help_file.GetTopicsTree()
    index = help_file.GetIndex()
    if not contents or not index:
        failures.append("the help file has no table of contents or no index")
    else:
        in_contents = named_pages(contents.decode(CODE_PAGE))
        in_index = named_pages(index.decode(CODE_PAGE))
        for page in pages:
            if page not in in_contents:
                failures.append("the table of contents does not name %s" % page)
            if page not in in_index:
                failures.append("the index does not name %s" % page)
        for page in sorted((in_contents | in_index) - set(pages)):
            failures.append("contents or index point to %s, which is not in the file" % page)

    key_page = read_object(help_file, "tasten.html")
    if key_page is None:
        failures.append("the key page tasten.html is missing")
    else:
        labels = {html.unescape(k).strip() for k in re.findall(r"<kbd>(.*?)</kbd>", key_page)}
        for code, label in KEYS:
            if label not in labels:
                failures.append("the key page does not name the key %s (code %d)" % (label, code))

    title = help_file.title.decode(CODE_PAGE) if help_file.title else ""
    if title != TITLE:
        failures.append("the help's title is %r, not %r" % (title, TITLE))
    welcome = read_object(help_file, "willkommen.html") or ""
    if "Programmführer" not in welcome or 'charset="windows-1252"' not in welcome:
        failures.append("the welcome page is not German text in Windows-1252")

    for failure in failures:
        print("FAIL: " + failure)
    print("%d pages; %s" % (len(pages), "all checks passed" if not failures else
                            "%d failures" % len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
