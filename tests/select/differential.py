#!/usr/bin/python3
"""Differential check of `brindle select` against soupsieve.

Each page is read once by `brindle tree --format json`; its records are turned into a BeautifulSoup tree (the
same elements, attributes, texts and namespaces; template contents are not in the records, so not in the
tree either), so that both engines look at one and the same tree. Every selector is then run by soupsieve on
that tree and by `brindle select --json` on the page, and the two lists of node indexes (in document order) are
compared.

    /usr/bin/python3 tests/select/differential.py --brindle build/dev/bin/brindle --corpus ../shared/corpus/dir

Exit status: 0 when both engines agree everywhere (disagreements listed in KNOWN are tolerated with
--allow-known), 1 on any other disagreement, 2 when the check itself could not run.
"""

import argparse
import json
import os
import subprocess
import sys
import time

import bs4
import soupsieve

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
FIXTURES = os.path.join(HERE, "differential")

NAMESPACES = {
    "html": "http://www.w3.org/1999/xhtml",
    "svg": "http://www.w3.org/2000/svg",
    "math": "http://www.w3.org/1998/Math/MathML",
}

# Selectors of every kind the engine supports. Values and class names are those the corpus pages (reference
# documentation) and the fixtures use, so that most selectors match something.
GENERATED = [
    # type and universal selectors
    "p", "DIV", "Li", "svg", "circle", "foreignObject", "math", "mi", "*", "body > *", "*|*",
    # id and class
    "#top", "#d1", "#grad", "#in-fo", ".note", ".Note", ".box.first", ".reference.internal", ".headerlink",
    ".sig-name", ".dot", ".layer circle", "p.note.warn", "#sec > .note",
    # attribute presence and values
    "[href]", "[HREF]", "[title]", "[data-empty]", "[id=r]", "[type=text]", "[type=TEXT]", "[type=checkbox]",
    "[class~=note]", "[class~=Note]", "[class~='note warn']", "[class~='']", "[data-x~=c]", "[lang|=en]",
    "[lang|=fr]", "[class|=a]", "[class|=sig]", "[href^='#']", "[href^=http]", "[href^='']", "[href$='.html']",
    "[href$='']", "[href*=library]", "[href*='']", "[id*=legend]", "[class~=NOTE i]", "[href^=HTTP i]",
    "[title=one i]", "[id$=INPUT i]", "[type=text s]", "[type=TEXT s]", "[class=note s]", "[lang|=EN i]",
    "[data-x='a-b c']", "[class*=ref]", "[rel=stylesheet]", "[lang=en-gb]", "[hreflang=en]", "[target=_blank]",
    "[dir=LTR]", "[rel~=nofollow]", "[method=POST]", "[viewBox]", "[viewbox]", "circle[r='2']",
    "[encoding]", "[ENCODING]",
    # combinators
    "div p", "ul > li", "dt + dd", "h2 ~ p", "div > p + ul", "li ~ li > a", "section section h3", "dl > dt + dd",
    "div div p", "p + p + span", "h2 + p ~ p", "body > div > p", "td + td", "svg circle", "svg > g > circle",
    "foreignObject div", "svg p", "math mi + mo", "a > text", ":is(svg, math) > *", "svg.chart", "#s .dot",
    "[class~=big]", "svg *:not(g *)", "annotation-xml span", "svg title", "desc:empty",
    # structural pseudo-classes
    ":root", "html:root", "body:root", ":empty", "p:empty", "td:empty", "span:empty", "li:not(:empty)",
    ":first-child", "li:first-child", ":last-child", "li:last-child", ":only-child", "li:only-child",
    "td:only-child", ":nth-child(2)", "li:nth-child(odd)", "li:nth-child(even)", "li:nth-child(3n+1)",
    "li:nth-child(-n+3)", "li:nth-child(n)", "li:nth-child(0n+0)", "li:nth-child(-2n+5)", "li:nth-child(n+4)",
    "tr:nth-child(2n + 1)", "li:nth-child(+3)", "li:nth-child(-n)", ":nth-last-child(2)",
    "li:nth-last-child(odd)", "li:nth-last-child(-n+2)", "p:first-of-type", "span:first-of-type",
    "p:last-of-type", "code:only-of-type", "p:only-of-type", "p:nth-of-type(2n)", "li:nth-of-type(3)",
    "p:nth-last-of-type(1)", "li:nth-last-of-type(-n+2)", "circle:nth-of-type(2)", ":first-of-type:last-of-type",
    # :not, :is, :where
    "p:not(.note)", ":not(div, span, p)", "a:not([href^=http], .internal)", "li:not(:nth-child(2n))",
    ":not(html):not(body) > p", "p:not(div p)", "li:not(:first-child) > a:not([href^='http'])",
    ":is(h1, h2, h3)", ":is(h1, h2, h3) > a", ":where(ul, ol) > li", ":is(div, section) :is(p, li) > a",
    ":is(.note .warn, dt + dd)", ":where(p):not(.note)", "p:is(:first-child, :last-child)",
    ":is(div > p, ul > li):nth-child(2)", ":not(:is(p, div, li, span, a))",
    # :has
    "div:has(> p)", "li:has(a)", "dt:has(+ dd)", "h2:has(~ p)", "section:has(> h3 + p)", ":has(> .headerlink)",
    "ul:has(li:nth-child(3))", "div:has(p, ul)", "p:not(:has(*))", "div:has(> p.note ~ ul)", "dl:has(dd)",
    "tr:has(> th)", "p:has(+ p)", "h2:has(+ p:empty)", "body > :has(a[href^='http'])", ":has(> circle)",
    "fieldset:has(:disabled)", "div:has(svg foreignObject)", "h2:has(+ p + h2)", "dt:has(~ dt)", "div:has(+ p)",
    ":has(> li:only-child)", "p:has(~ section p)", "ol:has(> li:nth-child(2))", "div:has(~ div > div)",
    ":has(+ :has(> a))", "section:not(:has(table))",
    # :nth-child(An+B of S)
    "li:nth-child(2 of .odd)", "li:nth-child(odd of :not(.odd))", ":nth-last-child(1 of li)",
    "tr:nth-child(2n+1 of :not(.hidden))", "p:nth-child(1 of .note)", "dd:nth-last-child(-n+2 of dd, dt)",
    "li:nth-child(n+2 of li)", "li:nth-last-child(2 of .odd)", "td:nth-child(1 of td)",
    # links
    ":link", "a:any-link", ":any-link", ":not(:link)", "area:link",
    # forms
    ":checked", "input:checked", "option:checked", ":disabled", ":enabled", "fieldset :disabled",
    "option:disabled", ":required", ":optional", ":read-only", "input:read-only", "textarea:read-only",
    ":read-write", "input:read-write", "div:read-write", ":placeholder-shown", "input:placeholder-shown",
    "textarea:placeholder-shown", "legend :enabled", ":disabled:not(option)",
    # lists
    "h1, h2, h3, h4", "p, p", ".note, #p1, p:first-child",
    # the syntax: letter case, white space, escapes, strings, comments
    "LI:NTH-CHILD(ODD)", "li:nth-child( -n + 3 )", "li:nth-child(2N+1)", "ul>li", "dt+dd", "h2~p", "ul >li",
    "#\\31 23", ".a\\.b", ".x\\:y", "[data-q='say \"hi\"']", '[data-q="say \\"hi\\""]', "#ü", ".ünï",
    "p/* a comment */.note", ":not(*)", "*:not(:not(p))", ":where(.nope, p).note", ":is(:is(p)):not(:where(div))",
    "[ id = p1 ]", "[id='p1' i]", "[class~=\"a.b\"]", "p:not(#p1):not(.warn)", "*:first-child:last-child",
]

# Where soupsieve means something else than the Selectors and HTML standards (and browsers) do, on purpose or
# by its own choice; the engine follows the standards. Each entry is a selector with what is left out of the
# comparison: the whole selector (None), some pages (a set of page names), or the elements a function picks,
# which are dropped from both answers while the rest is compared.


def _input_type(tag):
    return (tag.get("type") or "").lower() if tag.name == "input" else None


# The input types HTML knows; any other value (or none) is the text state.
INPUT_TYPES = {"hidden", "text", "search", "tel", "url", "email", "password", "date", "month", "week", "time",
               "datetime-local", "number", "range", "color", "checkbox", "radio", "file", "submit", "image",
               "reset", "button"}


def hidden_input(tag):
    # soupsieve leaves <input type=hidden> out of :disabled and :enabled; HTML counts it among the elements
    # that can be disabled.
    return _input_type(tag) == "hidden"


def unknown_input_or_plaintext(tag):
    # soupsieve knows neither that an <input> of an unknown type is a text field nor contenteditable's
    # plaintext-only value, so it has them read-only.
    t = _input_type(tag)
    return (t is not None and t not in INPUT_TYPES) or (tag.get("contenteditable") or "").lower() == "plaintext-only"


def placeholder_deviation(tag):
    # soupsieve: an <input> of an unknown type shows no placeholder, and a textarea holding a single line
    # break counts as empty (a reader that keeps the line break after <textarea> needs that; the HTML reader
    # drops that one, so a line break left is content).
    t = _input_type(tag)
    if t is not None and t not in INPUT_TYPES and t != "":
        return True
    return tag.name == "textarea" and "".join(tag.strings) == "\n"


def required_not_applicable(tag):
    # soupsieve has every <input> :required or :optional; the required attribute does not apply to the hidden,
    # range, color and button-like types, so such an input is neither.
    return tag.name == "input" and _input_type(tag) in ("hidden", "range", "color", "submit", "image", "reset",
                                                        "button")


def whitespace_only(tag):
    # soupsieve counts an element holding white space alone as :empty (a draft's rule that no browser
    # follows); only comments and processing instructions leave an element empty.
    has_text = False
    for child in tag.contents:
        if isinstance(child, bs4.Tag):
            return False
        if type(child) in (bs4.NavigableString, bs4.CData) and child:
            if child.strip(" \t\r\n\f"):
                return False
            has_text = True
    return has_text


def svg_link(tag):
    # soupsieve takes HTML's a and area alone for :link and :any-link; SVG's a with an href is a link too.
    return tag.name == "a" and tag.namespace == NAMESPACES["svg"]


def one_choice_option(tag):
    # soupsieve reads an option's selected attribute alone; in a select without multiple HTML keeps only the last
    # option that has it, and selects the first option that is not disabled when none has it and one line shows.
    if tag.name != "option":
        return False
    for parent in tag.parents:
        if parent.name == "select":
            return "multiple" not in parent.attrs
    return False


def before_whitespace_only(tag):
    sibling = tag.find_next_sibling()
    return sibling is not None and whitespace_only(sibling)


CASE_NAMES = "soupsieve ignores the letter case of SVG and MathML element and attribute names; HTML compares " \
             "them exactly on foreign elements"
CASE_VALUES = "soupsieve compares attribute values with case except type's; HTML lists the attributes whose " \
              "values compare without ASCII case on HTML elements (lang, dir, rel, hreflang, target, method, ...)"
EMPTY_VALUE = "soupsieve matches every element with the attribute; by Selectors [a^=''], [a$=''] and [a*=''] " \
              "represent nothing"
DEVIATIONS = {
    "foreignobject": (None, CASE_NAMES),
    "lineargradient": (None, CASE_NAMES),
    "[viewbox]": (None, CASE_NAMES),
    "[ENCODING]": (None, CASE_NAMES),
    "[HREF]": ({"svg.html"}, CASE_NAMES),
    "[lang=en-gb]": (None, CASE_VALUES),
    "[lang|=en]": ({"structure.html"}, CASE_VALUES),
    "[hreflang=en]": (None, CASE_VALUES),
    "[target=_blank]": (None, CASE_VALUES),
    "[dir=LTR]": (None, CASE_VALUES),
    "[rel~=nofollow]": (None, CASE_VALUES),
    "[rel=stylesheet]": (None, CASE_VALUES),
    'link[rel="stylesheet"]': ({"structure.html"}, CASE_VALUES),
    "[method=POST]": (None, CASE_VALUES),
    "[href^='']": (None, EMPTY_VALUE),
    "[href$='']": (None, EMPTY_VALUE),
    "[href*='']": (None, EMPTY_VALUE),
    # :has() inside :has() is refused by the engine, as Selectors has it; soupsieve takes it.
    ":has(+ :has(> a))": (None, "soupsieve takes :has() nested in :has()"),
    # CSS allows a comment wherever white space may stand and between tokens; soupsieve refuses it inside a
    # compound.
    "p/* a comment */.note": (None, "soupsieve refuses a comment inside a compound selector"),
    ":link": (svg_link, "SVG links"),
    ":any-link": (svg_link, "SVG links"),
    "a:any-link": (svg_link, "SVG links"),
    ":not(:link)": (svg_link, "SVG links"),
    ":checked": (one_choice_option, "options of a select without multiple"),
    "option:checked": (one_choice_option, "options of a select without multiple"),
    ":disabled": (hidden_input, "input type=hidden"),
    ":enabled": (hidden_input, "input type=hidden"),
    ":disabled:not(option)": (hidden_input, "input type=hidden"),
    "fieldset :disabled": (hidden_input, "input type=hidden"),
    "fieldset:has(:disabled)": ({"forms.html"}, "input type=hidden (inside the fieldset)"),
    ":read-write": (unknown_input_or_plaintext, "unknown input types, plaintext-only"),
    ":read-only": (unknown_input_or_plaintext, "unknown input types, plaintext-only"),
    "input:read-write": (unknown_input_or_plaintext, "unknown input types"),
    "input:read-only": (unknown_input_or_plaintext, "unknown input types"),
    ":placeholder-shown": (placeholder_deviation, "unknown input types, a textarea holding a line break"),
    "input:placeholder-shown": (placeholder_deviation, "unknown input types"),
    "textarea:placeholder-shown": (placeholder_deviation, "a textarea holding a line break"),
    ":optional": (required_not_applicable, "input types required does not apply to"),
    ":required": (required_not_applicable, "input types required does not apply to"),
    "input:optional": (required_not_applicable, "input types required does not apply to"),
    ":empty": (whitespace_only, "white space"),
    "p:empty": (whitespace_only, "white space"),
    "td:empty": (whitespace_only, "white space"),
    "span:empty": (whitespace_only, "white space"),
    "li:not(:empty)": (whitespace_only, "white space"),
    "h2:has(+ p:empty)": (before_whitespace_only, "white space"),
}

# Disagreements where the engine is believed wrong: a selector and the elements on which the two answers are
# known to differ. Any other difference is new. --allow-known tolerates exactly these.


KNOWN = {}


def parse_args():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--brindle", default=os.path.join(SOURCE, "build", "dev", "bin", "brindle"),
                    help="the brindle command")
    ap.add_argument("--corpus", default=os.path.join(SOURCE, "..", "shared", "corpus", "dir"),
                    help="folder of pages to sample (skipped when missing)")
    ap.add_argument("--pages", type=int, default=25, help="how many corpus pages to sample (0: all)")
    ap.add_argument("--max-size", type=int, default=40_000,
                    help="corpus pages larger than this many bytes are not sampled")
    ap.add_argument("--selectors", default=os.path.join(SOURCE, "bench", "selectors.txt"),
                    help="file of further selectors, one a line")
    ap.add_argument("--only", action="append", help="run this selector only (may be repeated)")
    ap.add_argument("--allow-known", action="store_true",
                    help="do not fail on the disagreements listed in KNOWN (the engine's known faults)")
    ap.add_argument("-v", "--verbose", action="store_true", help="show the elements of every disagreement")
    return ap.parse_args()


def sample_corpus(folder, count, max_size):
    """Every k-th page of the folder in name order, so the sample is the same on every machine."""
    if not os.path.isdir(folder):
        return []
    pages = []
    for dirpath, dirnames, filenames in os.walk(folder):
        dirnames.sort()
        for name in sorted(filenames):
            if name.endswith((".html", ".htm")):
                path = os.path.join(dirpath, name)
                if os.path.getsize(path) <= max_size:
                    pages.append(path)
    pages.sort()
    if count <= 0 or count >= len(pages):
        return pages
    step = len(pages) / count
    return [pages[int(i * step)] for i in range(count)]


def run(cmd):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


class Page:
    """A page's tree as BeautifulSoup objects, and the node index of each element."""

    def __init__(self, path, label):
        self.path = path
        self.label = label
        self.soup = bs4.BeautifulSoup("", "html.parser", multi_valued_attributes=None)
        self.index_of = {}  # id(tag) -> node index
        self.tag_of = {}  # node index -> tag
        self.order = {}  # node index -> position in document order
        self.stack = []  # node indexes of the open elements

    def add(self, record):
        soup = self.soup
        parent = record["parent"]
        self.order[record["index"]] = len(self.order)
        kind = record["kind"]
        if kind == "document":
            return
        while self.stack and self.stack[-1] != parent:
            soup.endData()
            soup.popTag()
            self.stack.pop()
        soup.endData()
        if kind == "element":
            attrs = {}
            for name, value in record["attributes"]:
                attrs.setdefault(name, value)
            space = NAMESPACES.get(record["namespace"] or "html")
            tag = soup.handle_starttag(record["name"], space, None, attrs)
            self.index_of[id(tag)] = record["index"]
            self.tag_of[record["index"]] = tag
            self.stack.append(record["index"])
            return
        value = record["value"] or ""
        made = {
            "text": bs4.NavigableString,
            "cdata": bs4.CData,
            "comment": bs4.Comment,
            "processing-instruction": bs4.ProcessingInstruction,
        }.get(kind)
        if kind == "doctype":
            soup.object_was_parsed(bs4.Doctype(record["name"]))
        elif made:
            soup.object_was_parsed(made(value))

    def finish(self):
        while self.stack:
            self.soup.endData()
            self.soup.popTag()
            self.stack.pop()
        self.soup.endData()
        # soupsieve 2.3 bounds An+B (with a variable n) by the count of a parent's child nodes less one, so an
        # element whose position equals the count of child nodes (a last child with no text beside it, an only
        # child) never matches :nth-child(odd), :nth-child(-n+3) and the like. An empty comment at the end of
        # such a parent, which none of the selectors here sees, keeps its elements in bounds.
        for tag in list(self.tag_of.values()):
            if tag.contents and all(isinstance(c, bs4.Tag) for c in tag.contents):
                tag.append(bs4.Comment(""))


def read_pages(brindle, paths, labels):
    result = run([brindle, "tree", "--format", "json"] + paths)
    if result.returncode != 0:
        sys.exit("brindle tree failed (%d): %s" % (result.returncode, result.stderr.decode(errors="replace")))
    pages = {}
    by_file = dict(zip(paths, labels))
    for line in result.stdout.decode().splitlines():
        record = json.loads(line)
        page = pages.get(record["file"])
        if page is None:
            page = pages[record["file"]] = Page(record["file"], by_file.get(record["file"], record["file"]))
        page.add(record)
    for page in pages.values():
        page.finish()
    return [pages[p] for p in paths if p in pages]


def describe(page, index):
    tag = page.tag_of.get(index)
    if tag is None:
        return "#%d (not in the tree)" % index
    attrs = "".join(' %s="%s"' % (k, v) for k, v in list(tag.attrs.items())[:3])
    return "#%d <%s%s>" % (index, tag.name, attrs)


def main():
    args = parse_args()
    if not os.access(args.brindle, os.X_OK):
        print("no brindle command at %s" % args.brindle, file=sys.stderr)
        return 2
    selectors = list(GENERATED)
    if os.path.isfile(args.selectors):
        with open(args.selectors, encoding="utf-8") as f:
            selectors += [line.strip() for line in f if line.strip() and not line.startswith("#")]
    selectors = list(dict.fromkeys(selectors))
    if args.only:
        selectors = args.only

    corpus = sample_corpus(args.corpus, args.pages, args.max_size)
    fixtures = sorted(os.path.join(FIXTURES, f) for f in os.listdir(FIXTURES) if f.endswith(".html"))
    paths = fixtures + corpus
    labels = [os.path.basename(p) for p in fixtures] + [os.path.relpath(p, args.corpus) for p in corpus]
    start = time.monotonic()
    pages = read_pages(args.brindle, paths, labels)
    if len(pages) != len(paths):
        print("brindle tree gave %d of %d pages" % (len(pages), len(paths)), file=sys.stderr)
        return 2

    compared = excluded = 0
    failures = []  # (selector, page label, message, known)
    for selector in selectors:
        left_out, _ = DEVIATIONS.get(selector, (False, ""))
        if left_out is None:
            excluded += 1
            continue
        try:
            compiled = soupsieve.compile(selector)
        except Exception as e:  # soupsieve refuses it: nothing to compare with
            failures.append((selector, "-", "soupsieve refuses the selector: %s" % e, False))
            continue
        # brindle runs while soupsieve does its part.
        process = subprocess.Popen([args.brindle, "select", selector, "--json"] + paths, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        answers = [[page.index_of[id(t)] for t in compiled.select(page.soup)] for page in pages]
        out, err = process.communicate()
        if process.returncode not in (0, 1):
            failures.append((selector, "-", "brindle refuses the selector: %s" % err.decode(errors="replace").strip(),
                             False))
            continue
        found = {}
        for line in out.decode().splitlines():
            record = json.loads(line)
            found.setdefault(record["file"], []).append(record["index"])
        for page, theirs in zip(pages, answers):
            if isinstance(left_out, set) and page.label in left_out:
                continue
            compared += 1
            ours = found.get(page.path, [])
            if callable(left_out):
                theirs = [i for i in theirs if not left_out(page.tag_of[i])]
                ours = [i for i in ours if i not in page.tag_of or not left_out(page.tag_of[i])]
            if ours == theirs:
                continue
            missing = [i for i in theirs if i not in ours]
            extra = [i for i in ours if i not in theirs]
            is_known, _ = KNOWN.get(selector, (None, ""))
            if is_known and all(i in page.tag_of and is_known(page.tag_of[i]) for i in missing + extra):
                known = True
            else:
                known = False
            if missing or extra:
                parts = []
                for what, which in (("brindle alone", extra), ("soupsieve alone", missing)):
                    if which:
                        parts.append(what + ": " + ", ".join(describe(page, i) for i in which[:5]) +
                                     (" and %d more" % (len(which) - 5) if len(which) > 5 else ""))
                message = "; ".join(parts)
            else:
                message = "the same elements in another order: brindle %s" % ours[:10]
            failures.append((selector, page.label, message, known))

    new = [f for f in failures if not f[3]]
    known = [f for f in failures if f[3]]
    for selector, label, message, is_known in failures:
        print("DISAGREE%s %s | %s | %s" % (" (known)" if is_known else "", selector, label, message))
    elapsed = time.monotonic() - start
    print("compared %d selectors x %d pages = %d answers (%d selectors excluded) in %.1f s: "
          "%d disagreements (%d known)" % (len(selectors) - excluded, len(pages), compared, excluded, elapsed,
                                           len(failures), len(known)))
    if new or (known and not args.allow_known):
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
