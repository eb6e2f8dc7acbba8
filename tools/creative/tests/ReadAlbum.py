#!/usr/bin/env python3
"""Reads an HTML album back as a browser would parse it, one finding a line, fields split by tabs:
pages N; page NAME entries N bom 0|1 crlf 0|1; tag NAME TAG; text NAME TEXT; link NAME TARGET ok|missing.
Every page reached by a link from an index page is read too."""
import os
import re
import sys
from html.parser import HTMLParser
from urllib.parse import unquote


class Page(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.entries = 0
        self.links = []
        self.texts = []
        self.tags = []

    def handle_starttag(self, tag, attrs):
        self.tags.append(tag)
        if tag == "li":
            self.entries += 1
        for key, value in attrs:
            if key in ("href", "src") and value is not None:
                self.links.append(value)

    def handle_data(self, data):
        if data.strip():
            self.texts.append(data.strip())


def target_of(link):
    zoom = re.match(r"\s*javascript:\s*zoom\('([^']*)'", link, re.I)
    if zoom:
        return re.sub(r"\\x([0-9A-Fa-f]{2})", lambda m: chr(int(m.group(1), 16)), zoom.group(1))
    if re.match(r"\s*(https?|javascript):", link, re.I):
        return None
    return link


def main(folder, base):
    pages = sorted(f for f in os.listdir(folder) if f.startswith(base) and f.endswith(".html"))
    print("pages\t%d" % len(pages))
    todo = [os.path.join(folder, f) for f in reversed(pages)]
    seen = set()
    while todo:
        path = todo.pop()
        if path in seen:
            continue
        seen.add(path)
        raw = open(path, "rb").read()
        bom = raw.startswith(b"\xef\xbb\xbf")
        crlf = re.search(rb"(?<!\r)\n", raw) is None
        page = Page()
        page.feed(raw[3:].decode("utf-8") if bom else raw.decode("utf-8"))
        name = os.path.relpath(path, folder)
        print("page\t%s\tentries\t%d\tbom\t%d\tcrlf\t%d" % (name, page.entries, bom, crlf))
        for tag in page.tags:
            print("tag\t%s\t%s" % (name, tag))
        for text in page.texts:
            print("text\t%s\t%s" % (name, text.replace("\n", " ")))
        for link in page.links:
            target = target_of(link)
            if target is None:
                continue
            target = unquote(target)
            full = os.path.normpath(os.path.join(os.path.dirname(path), target))
            ok = os.path.isfile(full)
            print("link\t%s\t%s\t%s" % (name, target, "ok" if ok else "missing"))
            if ok and full.endswith((".htm", ".html")):
                todo.append(full)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
