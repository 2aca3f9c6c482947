#!/usr/bin/env python3
"""Every file or folder a Markdown file of the tree names in backticks exists,
and every relative link between them leads somewhere.

A span is a path when it has a "/" or ends in a source file's extension.
Paths resolve from the README's folder, then from the tree's root; a bare
file name must be found somewhere below the README's folder or at the root. Build outputs,
install places and system paths are not checked. A span `Name()` after a
file path in the same paragraph, list item or table row must occur as a word
in that file. A relative link [text](path#anchor) must name an existing file
or folder (from the linking file's folder), and its anchor a heading of the
Markdown file it names (GitHub's anchor of the heading; a bare #anchor one of
the same file). Exits non-zero listing every span and link that does not
resolve.
"""
import os
import re
import sys

SOURCE_EXT = {"h", "hpp", "c", "cc", "cpp", "y", "l", "def", "proto", "py", "sh",
              "cmake", "txt", "md", "xml", "in", "map", "sql", "supp"}
# First components of paths that live outside the source tree.
OUTSIDE = re.compile(r"^(build[^/]*|PREFIX|DESTDIR|lib|share|bin)$")
PATHLIKE = re.compile(r"^[A-Za-z0-9_.+\-/]+$")
# The pages the root README links to, checked like every other Markdown file.
REQUIRED = ("README.md", "ARCHITECTURE.md", "CLIENTS.md", "Setup/README.md", "tests/README.md")
FUNCTION = re.compile(r"^[A-Za-z_][A-Za-z0-9_:.~]*\(\)$")


def is_build_dir(path):
    return os.path.exists(os.path.join(path, "CMakeCache.txt"))


def tree_files(root):
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = [d for d in dirnames
                       if not d.startswith(".") and not is_build_dir(os.path.join(dirpath, d))]
        for name in filenames:
            yield os.path.join(dirpath, name)


def unfenced(text):
    """The lines of a Markdown text outside fenced code blocks."""
    fenced = False
    for line in text.splitlines():
        if line.lstrip().startswith("```"):
            fenced = not fenced
        elif not fenced:
            yield line


def units(text):
    """Paragraphs, list items and table rows, outside fenced code."""
    unit = []
    for line in unfenced(text):
        starts = re.match(r"^\s*([-*|]|\d+\.)\s", line) or line.startswith("|") or line.startswith("#")
        if not line.strip() or starts:
            if unit:
                yield " ".join(unit)
            unit = []
        if line.strip():
            unit.append(line)
    if unit:
        yield " ".join(unit)


def outside_code(text):
    """The text without fenced blocks and inline code spans."""
    return "\n".join(re.sub(r"`[^`\n]*`", "", line) for line in unfenced(text) if not line.startswith("    "))


def anchors(text):
    """The anchors GitHub gives the headings of a Markdown text."""
    seen, found = {}, set()
    for line in unfenced(text):
        m = re.match(r"^#{1,6}\s+(.*?)[\s#]*$", line)
        if not m:
            continue
        # Lower case, code spans' words kept, punctuation dropped, blanks as "-".
        slug = re.sub(r"[^\w\- ]", "", m.group(1).lower()).replace(" ", "-")
        n = seen.get(slug, 0)
        seen[slug] = n + 1
        found.add(slug if n == 0 else f"{slug}-{n}")
    return found


def check_links(root, markdown):
    here = os.path.dirname(markdown)
    errors = []
    with open(markdown, encoding="utf-8") as f:
        text = f.read()
    for target in re.findall(r"(?<!!)\[[^\]\n]*\]\(([^)\s]+)\)", outside_code(text)):
        if re.match(r"^[a-z]+:", target):
            continue
        path, _, anchor = target.partition("#")
        dest = os.path.normpath(os.path.join(here, path)) if path else markdown
        if not os.path.exists(dest) or not dest.startswith(root):
            errors.append(f"link ({target}): {path} does not exist")
            continue
        if not anchor:
            continue
        if not dest.endswith(".md") or not os.path.isfile(dest):
            errors.append(f"link ({target}): an anchor into {os.path.relpath(dest, root)}, not a Markdown file")
            continue
        with open(dest, encoding="utf-8") as f:
            if anchor not in anchors(f.read()):
                errors.append(f"link ({target}): no heading #{anchor} in {os.path.relpath(dest, root)}")
    return errors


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

    documents = sorted(p for p in files if p.endswith(".md"))
    failures = 0
    for name in REQUIRED:
        if os.path.join(root, name) not in documents:
            print(f"{name}: missing")
            failures += 1
    for document in documents:
        for error in check_readme(root, document, names_below) + check_links(root, document):
            print(f"{os.path.relpath(document, root)}: {error}")
            failures += 1
    print(f"{len(documents)} Markdown files, {failures} broken names and links")
    return 1 if failures else 0

if __name__ == "__main__":
    sys.exit(main())
