#!/usr/bin/env python3
"""Manual pages from the README: one source for the user's manual.

    mangen.py README.md OUTDIR PAGE...      (PAGE: kxfilter.1, rastertokestrin.8, ...)

Marked README text becomes roff. A marker is an HTML comment on a line of
its own, invisible where the README is read:

    <!-- man kxfilter(1) NAME print filter for the Kestrin colour inkjet printers -->
    <!-- man kxfilter(1) rastertokestrin(8) FILES -->

The first form gives a page's one-line NAME; the second takes the README
text that follows, up to the next heading or marker, into the named man
section of each page named. When a section of a page is made of several
pieces, a piece whose marker stands right under a README heading is
titled with that heading (.SS). Sections come in the usual order (NAME,
SYNOPSIS, DESCRIPTION, OPTIONS, the others as they come, EXIT STATUS,
ENVIRONMENT, FILES, SEE ALSO); SEE ALSO names the other pages generated.
Markdown read: paragraphs, ``` blocks, "- " lists, | tables |, `code`,
**bold**, *emphasis*, [text](link). A page named but without a NAME
marker, or without text, fails the run, as does a marker for a page not
named.
"""
import re
import sys

MARKER = re.compile(r"^<!-- man ((?:[\w.-]+\(\d\)\s+)+)(.*?)\s*-->\s*$")
PAGE = re.compile(r"([\w.-]+)\((\d)\)")
HEADING = re.compile(r"^(#+)\s+(.*)$")
FIRST = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS"]
LAST = ["EXIT STATUS", "DIAGNOSTICS", "ENVIRONMENT", "FILES", "EXAMPLES", "SEE ALSO"]


def collect(lines):
    """names: page -> summary; pieces: page -> [(section, heading or None, lines)]."""
    names, pieces = {}, {}
    current = None  # the lines of the piece being read
    previous = ""
    for line in lines:
        m = MARKER.match(line)
        h = HEADING.match(line)
        if m or h:
            current = None
        if m:
            pages = [f"{n}.{s}" for n, s in PAGE.findall(m.group(1))]
            words = m.group(2)
            heading = HEADING.match(previous)
            for page in pages:
                pieces.setdefault(page, [])
            if words.startswith("NAME "):
                for page in pages:
                    names[page] = words[5:].strip()
            else:
                current = []
                for page in pages:
                    pieces[page].append((words, heading.group(2) if heading else None, current))
        elif current is not None and not h:
            current.append(line)
        if line.strip():
            previous = line
    return names, pieces


def escape(text):
    text = text.replace("\\", "\\e")
    return text


def inline(text):
    def code(m):
        return "\\fB" + escape(m.group(1)).replace("-", "\\-") + "\\fR"
    parts = re.split(r"(`[^`]*`)", text)
    out = []
    for part in parts:
        if part.startswith("`") and part.endswith("`") and len(part) >= 2:
            out.append(code(re.match(r"`(.*)`", part)))
            continue
        part = escape(part)
        part = re.sub(r"\*\*(.+?)\*\*", r"\\fB\1\\fR", part)
        part = re.sub(r"(?<![\w*])\*(?!\s)(.+?)(?<!\s)\*(?![\w*])", r"\\fI\1\\fR", part)
        part = re.sub(r"\[([^\]]+)\]\([^)]+\)", r"\1", part)
        out.append(part)
    return "".join(out)


def line_safe(text):
    """A text line that roff never takes for a request."""
    return "\\&" + text if text[:1] in (".", "'") else text


def cells(row):
    return [c.strip() for c in row.strip().strip("|").split("|")]


def blocks_to_roff(lines):
    out = []
    i = 0
    n = len(lines)
    while i < n:
        line = lines[i]
        if not line.strip():
            i += 1
            continue
        if line.startswith("```"):
            i += 1
            out += [".PP", ".RS 4", ".nf"]
            while i < n and not lines[i].startswith("```"):
                out.append(line_safe(escape(lines[i])))
                i += 1
            out += [".fi", ".RE"]
            i += 1
            continue
        if line.startswith("|"):
            rows = []
            while i < n and lines[i].startswith("|"):
                rows.append(cells(lines[i]))
                i += 1
            header = rows[0]
            body = [r for r in rows[2:]] if len(rows) > 1 and set("".join(rows[1])) <= set("-: ") else rows[1:]
            for r in body:
                out += [".TP", line_safe(inline(r[0]))]
                if len(r) == 2:
                    out.append(line_safe(inline(r[1])))
                else:
                    for k, c in enumerate(r[1:], start=1):
                        if k > 1:
                            out.append(".br")
                        out.append(line_safe(inline(f"{header[k]}: {c}")))
            continue
        if line.startswith("- "):
            item = [line[2:].strip()]
            i += 1
            while i < n and lines[i].strip() and not lines[i].startswith(("- ", "```", "|")):
                item.append(lines[i].strip())
                i += 1
            out += [".IP \\(bu 2", line_safe(inline(" ".join(item)))]
            continue
        para = []
        while i < n and lines[i].strip() and not lines[i].startswith(("- ", "```", "|")):
            para.append(lines[i].strip())
            i += 1
        out += [".PP", line_safe(inline(" ".join(para)))]
    return out


def section_order(sections):
    middle = [s for s in sections if s not in FIRST and s not in LAST]
    return [s for s in FIRST if s in sections] + middle + [s for s in LAST if s in sections]


def render(page, summary, pieces, others, version):
    name, number = page.rsplit(".", 1)
    sections = {}
    for section, heading, lines in pieces:
        sections.setdefault(section, []).append((heading, lines))
    out = [f'.TH {name.upper()} {number} "" "kxfilter {version}" "Kestrin printer driver"',
           ".SH NAME", f"{name} \\- {escape(summary)}"]
    for section in section_order(list(sections)):
        out.append(f".SH {section}")
        parts = sections[section]
        for heading, lines in parts:
            if len(parts) > 1 and heading:
                out.append(f'.SS "{inline(heading)}"')
            body = blocks_to_roff(lines)
            # The section's first paragraph needs no paragraph break.
            if body[:1] == [".PP"] and out[-1].startswith((".SH", ".SS")):
                body = body[1:]
            out += body
    if others:
        out += [".SH SEE ALSO",
                ",\n".join(f"\\fB{p.rsplit('.', 1)[0]}\\fR({p.rsplit('.', 1)[1]})" for p in others)]
    return "\n".join(out) + "\n"


def main(argv):
    if len(argv) < 5:
        sys.stderr.write("usage: mangen.py README.md OUTDIR VERSION PAGE...\n")
        return 2
    readme, outdir, version, pages = argv[1], argv[2], argv[3], argv[4:]
    with open(readme, encoding="utf-8") as f:
        names, pieces = collect(f.read().splitlines())
    failed = False
    for page in sorted(set(names) | set(pieces)):
        if page not in pages:
            sys.stderr.write(f"mangen.py: {readme} marks text for {page}, which is not made\n")
            failed = True
    for page in pages:
        if page not in names or not any(lines for _, _, lines in pieces.get(page, [])):
            sys.stderr.write(f"mangen.py: {readme} has no NAME or no text marked for {page}\n")
            failed = True
            continue
        others = [p for p in pages if p != page]
        with open(f"{outdir}/{page}", "w", encoding="utf-8") as f:
            f.write(render(page, names[page], pieces[page], others, version))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
