#!/usr/bin/env python3
"""Collects every text the program looks up in a Language file.

Recognised lookups (C++ sources under src/, booster/ and console/):
  ui_.Text("Section", "Key", "English")       and ui.Text / Text with three arguments
  ReadText(context, "Section", "Key", "English")
  TextId{"Section", "Key", "English"}         a text kept in a table, looked up later
  Name("Key", "English")                      a two-argument wrapper whose body forwards
                                              to ReadText with a fixed section
Adjacent string literals are joined. A lookup whose section or key is not a
literal (outside the generic forwarders) is an error: tables use TextId.

  inventory.py --root DIR --write English.ini   writes the English Language file
  inventory.py --root DIR --check LANG.ini...   fails on conflicting defaults,
                                                missing or unused keys
"""
import argparse
import os
import re
import sys

SOURCE_DIRS = ("src", "booster", "console")
# The generic lookups forward their parameters; nothing to collect there.
FORWARDERS = {"src/core/language.cpp", "src/core/language.h", "src/ui/ui_context.cpp",
              "src/ui/ui_context.h"}

ESCAPES = {"n": "\n", "r": "\r", "t": "\t", "\\": "\\", '"': '"', "'": "'", "0": "\0"}


def strip_comments(text):
    """Blanks out comments, keeping string literals and line numbers."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c == '"' or c == "'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def split_args(text, start):
    """Arguments of the call whose '(' or '{' is at start; (args, end) or None."""
    close = {"(": ")", "{": "}"}[text[start]]
    depth, i, n = 0, start, len(text)
    args, current = [], start + 1
    while i < n:
        c = text[i]
        if c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            i = j + 1
            continue
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                if c != close:
                    return None
                args.append(text[current:i].strip())
                return [a for a in args if a], i
        elif c == "," and depth == 1:
            args.append(text[current:i].strip())
            current = i + 1
        i += 1
    return None


LITERAL = re.compile(r'\s*"((?:[^"\\]|\\.)*)"\s*')


def literal(arg):
    """The value of an argument made only of string literals, else None."""
    pos, parts = 0, []
    while pos < len(arg):
        m = LITERAL.match(arg, pos)
        if not m:
            return None
        parts.append(re.sub(r"\\(.)", lambda e: ESCAPES.get(e.group(1), e.group(1)), m.group(1)))
        pos = m.end()
    return "".join(parts) if parts else None


IDENT = re.compile(r"^[A-Za-z_]\w*$")
CALL = re.compile(r"(?<![\w.])(?:(?:ui_?|this)\s*(?:\.|->)\s*)?(ReadText|Text|TextId)\s*([({])")
WRAPPER_DEF = re.compile(
    r"(\w+)\s*(?:=\s*\[[^\]]*\]\s*)?\(\s*std::string_view\s+(\w+)\s*,\s*std::string_view\s+(\w+)\s*\)"
    r"[^{;]*\{\s*return\s+ReadText\s*\(\s*\w+\s*,\s*\"((?:[^\"\\]|\\.)*)\"\s*,\s*(\w+)\s*,\s*(\w+)\s*\)")


def line_of(text, pos):
    return text.count("\n", 0, pos) + 1


def scan_file(rel, text, entries, errors):
    code = strip_comments(text)
    wrappers = {}
    for m in WRAPPER_DEF.finditer(code):
        if (m.group(5), m.group(6)) == (m.group(2), m.group(3)):
            wrappers[m.group(1)] = (m.group(4), m.start(), code.find("}", m.end()))
    calls = [(m.group(1), m.end(2) - 1, m.start()) for m in CALL.finditer(code)]
    for name in wrappers:
        if name in ("Text", "ReadText", "TextId"):
            continue  # already found by CALL
        for m in re.finditer(r"(?<![\w.])" + re.escape(name) + r"\s*\(", code):
            calls.append((name, m.end() - 1, m.start()))
    for name, open_at, at in calls:
        parsed = split_args(code, open_at)
        if parsed is None:
            continue
        args, _ = parsed
        where = f"{rel}:{line_of(code, at)}"
        if name in wrappers and len(args) == 2:
            section, begin, end = wrappers[name]
            if begin <= at <= end:
                continue
            triple = [f'"{section}"'] + args
        elif name == "ReadText" and len(args) == 4:
            triple = args[1:]
        elif name == "ReadText" and len(args) == 3 or name == "Text" and len(args) == 3:
            triple = args
        elif name == "TextId" and len(args) == 3 and code[open_at] == "{":
            triple = args
        elif name == "Text" and len(args) == 1 or name == "ReadText" and len(args) == 2:
            continue  # a TextId passed on: collected where it was made
        else:
            continue  # declarations and unrelated functions of the same name
        if any(begin <= at <= end for _, begin, end in wrappers.values()):
            continue  # the wrapper's own forwarding call
        if rel in FORWARDERS:
            continue  # the generic lookups: parameters and declarations only
        values = [literal(a) for a in triple]
        if any(v is None for v in values):
            errors.append(f"{where}: section, key and default must be literals "
                          f"(use TextId for tables): {', '.join(triple)}")
            continue
        entries.append((values[0], values[1], values[2], where))


def collect(root):
    entries, errors = [], []
    for top in SOURCE_DIRS:
        for folder, _, files in sorted(os.walk(os.path.join(root, top))):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                with open(path, encoding="utf-8") as f:
                    scan_file(rel, f.read(), entries, errors)
    return entries, errors


def inventory(entries, errors):
    """{section_lower: (Section, {key_lower: (Key, default)})} in first-seen order."""
    sections = {}
    seen = {}
    for section, key, default, where in entries:
        ident = (section.lower(), key.lower())
        if ident in seen:
            if seen[ident][0] != default:
                errors.append(f"[{section}] {key}: two defaults: {seen[ident][0]!r} at "
                              f"{seen[ident][1]} and {default!r} at {where}")
            continue
        seen[ident] = (default, where)
        keys = sections.setdefault(section.lower(), (section, {}))[1]
        keys[key.lower()] = (key, default)
    return sections


def ini_value(text):
    # The reader trims blanks and takes one pair of enclosing quotes off: quote
    # what would lose its blanks or quotes otherwise.
    if text != text.strip() or (len(text) >= 2 and text[0] == text[-1] and text[0] in "\"'"):
        return f'"{text}"'
    return text


def format_ini(sections):
    lines = []
    for _, (section, keys) in sorted(sections.items()):
        lines.append(f"[{section}]")
        for _, (key, default) in sorted(keys.items()):
            lines.append(f"{key}={ini_value(default)}")
        lines.append("")
    return "\r\n".join(lines)


def read_ini(path):
    """{section_lower: {key_lower: (key, text)}} as the program's reader sees the file."""
    with open(path, "rb") as f:
        data = f.read()
    if data.startswith(b"\xef\xbb\xbf"):
        text = data[3:].decode("utf-8")
    elif data.startswith((b"\xff\xfe", b"\xfe\xff")):
        text = data.decode("utf-16")
    else:
        text = data.decode("cp1252")
    result, section, problems = {}, None, []
    for number, raw in enumerate(text.splitlines(), 1):
        line = raw.strip()
        if not line or line.startswith(";"):
            continue
        if line.startswith("["):
            name = line[1:line.rfind("]")].strip().lower()
            if name in result:
                problems.append(f"{path}:{number}: section [{name}] again (never read)")
            section = result.setdefault(name, {})
            continue
        if "=" not in line or section is None:
            problems.append(f"{path}:{number}: not a key=value line in a section")
            continue
        key, value = (part.strip() for part in line.split("=", 1))
        if len(value) >= 2 and value[0] == value[-1] and value[0] in "\"'":
            value = value[1:-1]
        if key.lower() in section:
            problems.append(f"{path}:{number}: {key} twice (the second is never read)")
        else:
            section[key.lower()] = (key, value)
    return result, problems


def edges(text):
    """The blanks the code relies on around a text."""
    return len(text) - len(text.lstrip(" ")), len(text) - len(text.rstrip(" "))


def check_file(path, sections):
    found, problems = read_ini(path)
    for low, (section, keys) in sections.items():
        for key_low, (key, default) in keys.items():
            if key_low not in found.get(low, {}):
                problems.append(f"{path}: missing [{section}] {key}")
            elif edges(found[low][key_low][1]) != edges(default):
                problems.append(f"{path}: [{section}] {key} lost the blanks around its English "
                                f"default {default!r}")
    for low, keys in found.items():
        for key_low, (key, _) in keys.items():
            if key_low not in sections.get(low, ("", {}))[1]:
                problems.append(f"{path}: [{low}] {key} is used nowhere")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(__file__), "..", ".."))
    parser.add_argument("--write", help="write the English Language file here")
    parser.add_argument("--check", nargs="*", help="Language files to compare with the code")
    parser.add_argument("--list", action="store_true", help="print section, key, default, place")
    args = parser.parse_args()

    entries, errors = collect(args.root)
    sections = inventory(entries, errors)
    if args.list:
        for section, key, default, where in entries:
            print(f"{section}\t{key}\t{default!r}\t{where}")
    if args.check is not None:
        for path in args.check:
            errors.extend(check_file(path, sections))
    for error in errors:
        print(error, file=sys.stderr)
    if errors:
        return 1
    if args.write:
        data = b"\xef\xbb\xbf" + format_ini(sections).encode("utf-8")
        old = None
        if os.path.exists(args.write):
            with open(args.write, "rb") as f:
                old = f.read()
        if old != data:  # untouched when equal, so dependents are not rebuilt
            with open(args.write, "wb") as f:
                f.write(data)
    total = sum(len(keys) for _, keys in sections.values())
    print(f"{total} texts in {len(sections)} sections", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
