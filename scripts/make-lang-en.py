#!/usr/bin/python3
"""Writes lang/TVQ-en-us.parovex from the plain table lang/en-us.keys.txt.

The output is exactly what NLanguage::SaveFile writes for the same entries: UTF-16 little-endian with
byte-order mark, CR LF line ends, the two preamble lines and an empty line, then per section
"[name]", one "key=text" line per entry and two empty lines. The English file carries no default-text
lines: its texts are the default texts of every translation.

Usage: scripts/make-lang-en.py [source [output]]
"""
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def read_table(path):
    sections = []
    seen = {}
    with open(path, encoding="utf-8") as source:
        for number, line in enumerate(source, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            if "\r" in line:
                sys.exit("%s:%d: carriage return in the table" % (path, number))
            if line.startswith("["):
                if not line.endswith("]") or len(line) < 3:
                    sys.exit("%s:%d: bad section line" % (path, number))
                name = line[1:-1]
                if name in seen:
                    sys.exit("%s:%d: section %s twice" % (path, number, name))
                seen[name] = set()
                sections.append((name, []))
                continue
            if not sections:
                sys.exit("%s:%d: entry before the first section" % (path, number))
            key, sep, text = line.partition("=")
            if not sep or not key or "__D" in line:
                sys.exit("%s:%d: not an entry line" % (path, number))
            if text == "" or text.strip() != text:
                sys.exit("%s:%d: empty text or surrounding white space" % (path, number))
            name, entries = sections[-1]
            if key in seen[name]:
                sys.exit("%s:%d: key %s twice in %s" % (path, number, key, name))
            seen[name].add(key)
            entries.append((key, text))
    return sections


def render(sections):
    out = ["\ufeff; UTF-16 little endian encoded!\r\n; Created with ParovexEditor.\r\n\r\n"]
    for name, entries in sections:
        out.append("[%s]\r\n" % name)
        for key, text in entries:
            out.append("%s=%s\r\n" % (key, text))
        out.append("\r\n\r\n")
    return "".join(out).encode("utf-16-le")


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "lang", "en-us.keys.txt")
    output = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "lang", "TVQ-en-us.parovex")
    data = render(read_table(source))
    temporary = output + ".tmp"
    with open(temporary, "wb") as target:
        target.write(data)
    os.replace(temporary, output)


if __name__ == "__main__":
    main()
