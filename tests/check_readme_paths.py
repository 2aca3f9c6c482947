#!/usr/bin/env python3
"""Every file or folder a README.md names in backticks exists in the tree.

A span is a path when it has a "/" or ends in a source file's extension.
Paths resolve from the README's folder, then from the tree's root; a bare
file name must be found somewhere below the README's folder or at the root. Build outputs,
install places and system paths are not checked. A span `Name()` after a
file path in the same paragraph, list item or table row must occur as a word
in that file. Exits non-zero listing every span that does not resolve.
"""
import os
import re
import sys

SOURCE_EXT = {"h", "hpp", "c", "cc", "cpp", "y", "l", "def", "proto", "py", "sh",
              "cmake", "txt", "md", "xml", "in", "map", "sql", "supp"}
# First components of paths that live outside the source tree.
OUTSIDE = re.compile(r"^(build[^/]*|PREFIX|DESTDIR|lib|share|bin)$")
PATHLIKE = re.compile(r"^[A-Za-z0-9_.+\-/]+$")
FUNCTION = re.compile(r"^[A-Za-z_][A-Za-z0-9_:.~]*\(\)$")


def is_build_dir(path):
    return os.path.exists(os.path.join(path, "CMakeCache.txt"))


def tree_files(root):
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = [d for d in dirnames
                       if not d.startswith(".") and not is_build_dir(os.path.join(dirpath, d))]
        for name in filenames:
            yield os.path.join(dirpath, name)


def units(text):
    """Paragraphs, list items and table rows, outside fenced code."""
    unit, fenced = [], False
    for line in text.splitlines():
        if line.lstrip().startswith("```"):
            fenced = not fenced
            continue
        if fenced:
            continue
        starts = re.match(r"^\s*([-*|]|\d+\.)\s", line) or line.startswith("|") or line.startswith("#")
        if not line.strip() or starts:
            if unit:
                yield " ".join(unit)
            unit = []
        if line.strip():
            unit.append(line)
    if unit:
        yield " ".join(unit)


def extension(span):
    name = span.rstrip("/").rsplit("/", 1)[-1]
    return name.rsplit(".", 1)[-1] if "." in name else ""


def check_readme(root, readme, names_below):
    here = os.path.dirname(readme)
    errors = []
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    for unit in units(text):
        current_file = None
        for span in re.findall(r"`([^`\n]+)`", unit):
            if FUNCTION.match(span):
                if current_file:
                    word = re.split(r"::|\.", span[:-2])[-1]
                    with open(current_file, encoding="utf-8", errors="replace") as f:
                        if not re.search(r"\b" + re.escape(word) + r"\b", f.read()):
                            errors.append(f"{span} not in {os.path.relpath(current_file, root)}")
                continue
            if not PATHLIKE.match(span) or span.startswith(("/", "-", ".")):
                continue
            has_dir = "/" in span.rstrip("/")
            ext = extension(span)
            if not has_dir and not span.endswith("/") and ext not in SOURCE_EXT:
                continue
            path = span.rstrip("/")
            first = path.split("/", 1)[0]
            if OUTSIDE.match(first):
                continue
            if has_dir or span.endswith("/"):
                found = None
                for base in (here, root):
                    if os.path.exists(os.path.join(base, path)):
                        found = os.path.join(base, path)
                        break
                known_root = any(os.path.isdir(os.path.join(b, first)) for b in (here, root))
                if found is None:
                    if known_root or ext in SOURCE_EXT:
                        errors.append(f"`{span}` does not exist")
                    continue
            else:
                matches = names_below(here, path)
                if not matches and os.path.isfile(os.path.join(root, path)):
                    matches = [os.path.join(root, path)]
                if not matches:
                    errors.append(f"`{span}` is in no folder below {os.path.relpath(here, root)}")
                    continue
                found = matches[0]
            current_file = found if os.path.isfile(found) else None
    return errors


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), ".."))
    files = list(tree_files(root))
    by_name = {}
    for p in files:
        by_name.setdefault(os.path.basename(p), []).append(p)

    def names_below(folder, name):
        prefix = folder.rstrip("/") + "/"
        return sorted(p for p in by_name.get(name, []) if p.startswith(prefix))

    readmes = sorted(p for p in files if os.path.basename(p) == "README.md")
    failures = 0
    for readme in readmes:
        for error in check_readme(root, readme, names_below):
            print(f"{os.path.relpath(readme, root)}: {error}")
            failures += 1
    print(f"{len(readmes)} READMEs, {failures} broken names")
    return 1 if failures or not readmes else 0


if __name__ == "__main__":
    sys.exit(main())
