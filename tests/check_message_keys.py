#!/usr/bin/env python3
"""Every message key the driver, its setup and the kit raise has a text in
its component's message file, and every text of the driver's and the setup's
files is raised somewhere.

A raise site is an ErrorException (or a helper that builds one, listed in
FORMS) in the sources; its key is the string literal in the key's place, a
literal assigned to the variable in that place, or the parameter of a helper
of FORMS, whose own callers are then read. A key that is none of these fails:
add its helper to FORMS.

    check_message_keys.py SOURCE_DIR
"""
import os
import re
import sys
import xml.etree.ElementTree as ET

SCANNED = ["Core", "DataEngine", "Zelvar", "Setup", "Kit", "Platform", "tools"]
# Files that declare the exception itself.
SKIPPED = {"Kit/Support/ErrorException.h", "Kit/Support/ErrorException.cpp"}

COMPONENTS = {"ODBC_ERROR": 1, "DSI_ERROR": 2, "SUPPORT_ERROR": 3, "SQLENGINE_ERROR": 4, "DRIVER_ERROR": 101,
              "SETUP_ERROR": 1000}
# Each message file, and the component its messages outside a <Component> serve.
MESSAGE_FILES = {"Kit/Messages/KitMessages.xml": None, "Kit/Messages/SQLEngineMessages.xml": None,
                 "Core/ULMessages.xml": 101, "Setup/ConfigErrorMessages.xml": 1000}
# Files whose every text must be raised somewhere.
ALL_RAISED = ["Core/ULMessages.xml", "Setup/ConfigErrorMessages.xml"]

# name: (place of the key among the arguments, component (None: the argument
# before the key names it), the one file the name is read in (None: every
# file), literal keys only (a helper whose name other calls share)).
FORMS = {
    "ErrorException": (2, None, None, False),
    "InvalidOperationException": (2, None, None, False),
    "ConfigDialogException": (0, 1000, None, False),
    "SourceError": (0, 101, None, False),
    "UL_CATALOG_REPLY": (5, 101, None, False),
    "DriverError": (1, 101, "Zelvar/ZVResult.cpp", False),
    "Refuse": (1, 101, "Zelvar/ZVWireTypes.cpp", False),
    "Sqlstate": (1, 101, "Core/ULConnection.cpp", False),
    "DriverMessage": (0, 101, None, False),
    "Reject": (0, 3, "Kit/Support/TDWTimestamp.cpp", False),
    "Get": (1, 2, None, True),  # DSIPropertyMap::Get(id, key)
}

TOKEN = re.compile(r'//[^\n]*|/\*.*?\*/|(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
LITERAL = re.compile(r'(?:u8|u|U|L)?"((?:\\.|[^"\\\n])*)"')


def strip_comments(text):
    """The text with comments blanked (newlines kept), string literals left."""
    return TOKEN.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)) if m.group(0).startswith("/") else m.group(0), text)


def arguments(text, start):
    """The top-level arguments of the call whose "(" is at start, and the index after its ")"."""
    depth, args, cur, k = 0, [], "", start
    while k < len(text):
        m = TOKEN.match(text, k)
        if m and not m.group(0).startswith("/"):
            cur += m.group(0)
            k = m.end()
            continue
        c = text[k]
        if c in "([{":
            depth += 1
            if depth > 1:
                cur += c
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                args.append(cur.strip())
                return args, k + 1
            cur += c
        elif c == "," and depth == 1:
            args.append(cur.strip())
            cur = ""
        else:
            cur += c
        k += 1
    return args, k


def texts(root):
    """component id -> keys with a text."""
    out = {}
    for rel, default in MESSAGE_FILES.items():
        tree = ET.parse(os.path.join(root, rel)).getroot()
        for comp in tree.iter("Component"):
            keys = out.setdefault(int(comp.get("Id")), {})
            for msg in comp.iter("Message"):
                keys[msg.get("Key")] = rel
        for msg in tree.findall("Message"):
            out.setdefault(default, {})[msg.get("Key")] = rel
    return out


def sources(root):
    for top in SCANNED:
        for d, _, files in os.walk(os.path.join(root, top)):
            for f in sorted(files):
                if f.endswith((".cpp", ".h", ".c")):
                    rel = os.path.relpath(os.path.join(d, f), root)
                    if rel not in SKIPPED:
                        yield rel


def is_parameter(text, ident):
    """True when ident is a parameter of a definition of a FORMS helper in text."""
    for name in FORMS:
        for m in re.finditer(r"(#\s*define\s+)?\b%s\s*\(" % name, text):
            args, end = arguments(text, m.end() - 1)
            rest = text[end:end + 200].lstrip()
            if m.group(1):
                if ident in [a.strip() for a in args]:
                    return True
            elif rest.startswith((":", "{")) or re.match(r"const\s*[:{]", rest):
                if any(re.search(r"[\w&*>]\s*[&*]?\s*\b%s\s*(=.*)?$" % ident, a) for a in args):
                    return True
    return False


def raised(root):
    """(file, line, component, key) of every raise site; and the sites whose key cannot be read."""
    found, unread = [], []
    for rel in sources(root):
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            text = strip_comments(f.read())
        for name, (place, component, only, literal_only) in FORMS.items():
            if only and only != rel:
                continue
            for m in re.finditer(r"(#\s*define\s+)?\b%s\s*(?:\w+\s*)?\(" % name, text):
                if m.group(1):
                    continue
                line = text.count("\n", 0, m.start()) + 1
                args, end = arguments(text, m.end() - 1)
                rest = text[end:end + 40].lstrip()
                if rest.startswith("{") or re.match(r"const\s*\{", rest):
                    continue  # a definition: its callers are read
                if rest.startswith(";") and args and all(re.search(r"\w[\s&*]+\w+$", a) for a in args):
                    continue  # a declaration
                if len(args) <= place:
                    continue
                comp = component
                if comp is None:
                    word = args[place - 1].split("::")[-1].strip()
                    comp = int(word) if word.isdigit() else COMPONENTS.get(word)
                    if comp not in COMPONENTS.values():
                        unread.append("%s:%d: %s names no known component (%s)" % (rel, line, name, word))
                        continue
                arg = args[place]
                keys = LITERAL.findall(arg)
                if not keys and not literal_only:
                    ident = re.findall(r"\w+", arg)[-1] if re.findall(r"\w+", arg) else ""
                    for a in re.finditer(r"\b%s\s*=\s*([^;]*);" % re.escape(ident), text):
                        keys += LITERAL.findall(a.group(1))
                    if not keys and not is_parameter(text, ident):
                        unread.append("%s:%d: the key of %s (%s) is no literal, no variable given one, and no "
                                      "parameter of a helper the test reads (FORMS)" % (rel, line, name, arg))
                for key in keys:
                    found.append((rel, line, comp, key))
    return found, unread


def main(root):
    have = texts(root)
    found, unread = raised(root)
    faults = list(unread)
    for rel, line, comp, key in found:
        if key not in have.get(comp, {}):
            files = sorted({f for f, c in MESSAGE_FILES.items() if c == comp} |
                           {f for c2, keys in have.items() if c2 == comp for f in keys.values()})
            faults.append('%s:%d: key "%s" of component %d has no text in %s' %
                          (rel, line, key, comp, " or ".join(files) or "any message file"))
    used = {(comp, key) for _, _, comp, key in found}
    for rel in ALL_RAISED:
        comp = MESSAGE_FILES[rel]
        for key, where in sorted(have.get(comp, {}).items()):
            if where == rel and (comp, key) not in used:
                faults.append('%s: the text of "%s" is raised nowhere' % (rel, key))
    if len(found) < 20:
        faults.append("only %d raise sites found: the scan lost its forms" % len(found))
    for f in faults:
        print(f)
    print("%d raise sites, %d faults" % (len(found), len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")))
