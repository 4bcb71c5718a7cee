#!/usr/bin/env python3
"""Groups a library's sources into batches that are compiled as one unit.

Usage: UnityBatches.py OUT_DIR PREFIX SIZE LIST_FILE
LIST_FILE names one source a line. Writes OUT_DIR/PREFIX_<n>.cpp for every
batch (each includes its sources in order) and prints the sources to compile
after the change, one a line: the batches and the sources kept alone.

A batch shares one parse of the headers, but also one scope: a name that one
file keeps to itself (in an unnamed namespace or as a static) is seen by the
files after it. So two files share a batch only when neither file's own
names appear anywhere in the other: no clash, and no call that a file-local
overload could capture. A file is kept alone when it defines a macro, opens a
namespace for everything after it (`using namespace` at file scope) or reaches
the X11 headers, whose macros (None, Status, Success...) would reach the
files after it.

File-local names are read from declarations that start in the first column
(the house format indents nothing inside a namespace): types, aliases,
variables and functions. Being too careful only costs a batch.
"""
import os
import re
import sys

COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)
STRING = re.compile(r'R"(\w*)\((?:.|\n)*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'')
IDENTIFIER = re.compile(r"[A-Za-z_]\w*")
KEYWORDS = set(
    """static constexpr const inline template typename class struct enum union using typedef extern
    void int bool char double float unsigned signed long short auto volatile mutable thread_local
    constinit consteval operator namespace return if for while do switch case default new delete
    sizeof noexcept explicit virtual friend public private protected alignas nullptr true false this
    std""".split()
)
NOT_DECLARATIONS = ("namespace", "using namespace", 'extern "C"', "template", "return", "static_assert")
X11_INCLUDE = re.compile(r'^\s*#\s*include\s*<(X11/|GL/glx)', re.M)
PROJECT_INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
MACRO = re.compile(r"^\s*#\s*define\s+(\w+)", re.M)


def strip(text):
    return STRING.sub('""', COMMENT.sub(" ", text))


def declared_name(line):
    """The name a first-column declaration introduces, or None."""
    if not line or not (line[0].isalpha() or line[0] == "_") or line.startswith(NOT_DECLARATIONS):
        return None
    match = re.match(r"using\s+(\w+)\s*=", line)
    if match:
        return match.group(1)
    match = re.match(r"typedef\s.*?(\w+)\s*;", line)
    if match:
        return match.group(1)
    match = re.match(r"(?:(?:static|constexpr|inline|const)\s+)*(?:struct|class|union|enum(?:\s+class)?)\s+(\w+)", line)
    if match:
        return match.group(1)
    line = re.sub(r"^__attribute__\s*\(\(.*?\)\)\s*", "", line)
    # A variable or function: the last name before the first ( = [ { ; or a
    # lone colon, template arguments left out.
    cut = re.search(r"\(|=|\[|\{|;|(?<!:):(?!:)", line)
    head = re.sub(r"<[^<>]*>", "", line[: cut.start()] if cut else line)
    match = re.search(r"([\w:~]+)\s*$", head)
    if not match:
        return None
    name = match.group(1)
    # Qualified names define members declared elsewhere; all-capital names are
    # macro calls.
    if "::" in name or name in KEYWORDS or re.fullmatch(r"[A-Z0-9_]+", name):
        return None
    return name


class Headers:
    """The project's headers: what each includes, names and defines, resolved
    the way the compiler resolves quoted includes (beside the includer, then
    the include directories)."""

    def __init__(self, root):
        self.root = root
        self.texts = {}
        for folder in ("Platform", "Files", "Linux", "game", "tools", "tests"):
            for base, _, names in os.walk(os.path.join(root, folder)):
                for name in names:
                    if name.endswith(".h"):
                        path = os.path.join(base, name)
                        self.texts[path] = open(path, encoding="utf-8", errors="replace").read()
        self.closures = {}
        self.named = {}

    def resolve(self, includer, name):
        for base in (os.path.dirname(includer), self.root, os.path.join(self.root, "tests")):
            path = os.path.normpath(os.path.join(base, name))
            if path in self.texts:
                return path
        return None

    def names(self, header):
        """The names a header uses and the macros it defines."""
        if header not in self.named:
            stripped = strip(self.texts[header])
            self.named[header] = (set(IDENTIFIER.findall(stripped)), set(MACRO.findall(stripped)))
        return self.named[header]

    def closure(self, path, text):
        """Every project header the file reaches, with itself for a header."""
        if path in self.closures:
            return self.closures[path]
        seen, pending = set(), [(path, text)]
        while pending:
            includer, body = pending.pop()
            for name in PROJECT_INCLUDE.findall(body):
                header = self.resolve(includer, name)
                if header and header not in seen:
                    seen.add(header)
                    pending.append((header, self.texts[header]))
        self.closures[path] = seen
        return seen


def describe(path, headers):
    raw = open(path, encoding="utf-8", errors="replace").read()
    text = strip(raw)
    reached = headers.closure(path, raw)
    reached_texts = [headers.texts[h] for h in reached]
    alone = (
        re.search(r"^\s*#\s*define\b", text, re.M) is not None
        or re.search(r"^using namespace", text, re.M) is not None
        or any(X11_INCLUDE.search(t) for t in [raw] + reached_texts)
    )
    words = set(IDENTIFIER.findall(text))
    header_words = set()
    macros = set()
    for header in reached:
        named, defined = headers.names(header)
        header_words |= named
        macros |= defined
    local, external = declared_names(text)
    # A definition of what a header the file includes declares is the
    # header's own entity: every file that sees the header sees the same.
    own = local | (external - header_words)
    return {"alone": alone, "own": own, "words": words | header_words, "macros": macros}


def declared_names(text):
    """The names the file declares in the first column: (file-local ones, in
    an unnamed namespace or static; the others)."""
    local, external = set(), set()
    depth = 0  # of braces inside an unnamed namespace, 0 outside
    opening = False
    for line in text.split("\n"):
        if depth == 0 and re.match(r"namespace\s*(\{|$)", line):
            opening = True
        name = declared_name(line)
        if name:
            (local if depth > 0 or line.startswith("static ") else external).add(name)
        if opening or depth > 0:
            depth += line.count("{") - line.count("}")
            if opening and depth > 0:
                opening = False
    return local, external


def clash(file, batch):
    """True when the file and a batch may not share one scope: a file-local
    name of one is a name the other uses, or a macro one reaches is a name the
    other uses without reaching that macro itself."""
    return (
        bool(file["own"] & batch["words"])
        or bool(file["words"] & batch["own"])
        or bool((file["macros"] - batch["common_macros"]) & batch["words"])
        or bool((batch["macros"] - file["macros"]) & file["words"])
    )


def main():
    out_dir, prefix, size, list_file = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    sources = [line.strip() for line in open(list_file) if line.strip()]
    headers = Headers(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    alone, batches = [], []
    # First fit in path order: files of one folder mostly land together and
    # share their folder's headers.
    for path in sorted(sources):
        file = describe(path, headers)
        if file["alone"]:
            alone.append(path)
            continue
        for batch in batches:
            if len(batch["files"]) < size and not clash(file, batch):
                break
        else:
            batch = {"files": [], "words": set(), "own": set(), "macros": set(), "common_macros": None}
            batches.append(batch)
        batch["files"].append(path)
        batch["words"] |= file["words"]
        batch["own"] |= file["own"]
        batch["macros"] |= file["macros"]
        batch["common_macros"] = set(file["macros"]) if batch["common_macros"] is None else batch["common_macros"] & file["macros"]
    os.makedirs(out_dir, exist_ok=True)
    results = list(alone)
    for index, batch in enumerate(batches):
        if len(batch["files"]) == 1:
            results.append(batch["files"][0])
            continue
        path = os.path.join(out_dir, f"{prefix}_{index}.cpp")
        content = "// Generated by cmake/UnityBatches.py: a batch of sources compiled as one.\n"
        content += "".join(f'#include "{source}"\n' for source in batch["files"])
        if not os.path.exists(path) or open(path).read() != content:
            with open(path, "w") as out:
                out.write(content)
        results.append(path)
    print("\n".join(results))


if __name__ == "__main__":
    main()
