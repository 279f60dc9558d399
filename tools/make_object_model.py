#!/usr/bin/env python3
"""Writes the files made from the description of the object model (brindle/component/ObjectModel.txt).

Usage: tools/make_object_model.py [--check] [SOURCE_DIR]

Writes, each stamped as made by this script:
  brindle/members/MemberIds.h            the member identifiers (plain C preprocessor: the IDL includes it)
  brindle/table/NodeType.h               the node kinds: the enumeration NodeType and the table's own kind 11
  brindle/dom/Enumerations.h             the other public enumerations
  brindle/members/ClassList.h            the public classes in type-library order and the type-library version
  brindle/members/MemberLists.h          the rows of each class's member table
  brindle/component/win32/Brindle.idl    the type library
Only files whose text changes are written. With --check nothing is written: each file that differs from what the
description makes is named, and the exit status is 1 when one does (CI runs this, so the committed files always
match the description).
"""
import pathlib
import re
import shlex
import sys

DESCRIPTION = "brindle/component/ObjectModel.txt"
STAMP = f"Made by tools/make_object_model.py from {DESCRIPTION}; do not edit by hand."
KINDS = ("propget", "propput", "propputref", "method")
UUID = re.compile(r"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
NAME = re.compile(r"^[A-Za-z_]\w*$")

# The kind of a record that only the node table has: the contents of a template element, which the HTML5 reader
# hangs under a record of this kind. It is no value of the type library's NodeType.
TABLE_KINDS = [
    (
        "DOMDocumentFragment",
        11,
        [
            'The kind of the record that holds the contents of a template element, named "#document-fragment"',
            "(NodeTable::TemplateContent): a kind of the node table alone, which the type library's NodeType does",
            "not have.",
        ],
    )
]


class DescriptionError(Exception):
    pass


class Entry:
    """One entry of a member in the interface: its kind and its parameter list as the IDL writes it."""

    def __init__(self, kind, params):
        self.kind = kind
        self.params = params  # None for an internal class's bare entry


class Member:
    def __init__(self, name, ident, hidden, custom, help_text, dispatch=False):
        self.name = name
        self.ident = ident  # the text of the identifier: a number or the name of an id line
        self.hidden = hidden
        self.custom = custom
        self.dispatch = dispatch  # in the member table only: reached by name and IDispatch, not in the interface
        self.help = help_text
        self.entries = []


class Class:
    def __init__(self, name, appobject, internal):
        self.name = name
        self.appobject = appobject
        self.internal = internal
        self.coclass = self.interface = self.help = None
        self.members = []


class Enum:
    def __init__(self, name):
        self.name = name
        self.uuid = self.doc = None
        self.values = []


class Model:
    def __init__(self):
        self.library = None
        self.uuid = self.version = self.lcid = self.help = None
        self.ids = []  # (name, value)
        self.enums = []
        self.classes = []

    @property
    def public(self):
        return [c for c in self.classes if not c.internal]


def parse(text):
    """The model that the description's text gives; raises DescriptionError naming the line of a mistake."""
    model = Model()
    block = None  # the library, an Enum or a Class
    member = None
    for number, raw in enumerate(text.splitlines(), 1):
        if not raw.strip() or raw.lstrip().startswith("#"):
            continue
        indent = len(raw) - len(raw.lstrip(" "))
        line = raw.strip()

        def fail(why):
            raise DescriptionError(f"{DESCRIPTION}:{number}: {why}")

        if indent == 4:
            m = re.match(r"^(\w+)(?:\s+\((.*)\))?$", line)
            if not m or m.group(1) not in KINDS:
                fail(f"expected an entry: one of {', '.join(KINDS)}, then (PARAMETERS)")
            if member is None:
                fail("an entry outside a member")
            if (m.group(2) is None) != block.internal:
                fail("entries of an internal class have no parameters; all others have them")
            member.entries.append(Entry(m.group(1), m.group(2)))
            continue
        try:
            words = shlex.split(line)
        except ValueError as e:
            fail(str(e))
        key, args = words[0], words[1:]

        def integer(text):
            try:
                return int(text, 0)
            except ValueError:
                fail(f"not a number: {text}")

        if indent == 0:
            member = None
            if key == "library" and len(args) == 1:
                model.library = args[0]
                block = model
            elif key == "id" and len(args) == 2:
                model.ids.append((args[0], integer(args[1])))
                block = None
            elif key == "enum" and len(args) == 1:
                block = Enum(args[0])
                model.enums.append(block)
            elif key == "class" and args and set(args[1:]) <= {"appobject", "internal"}:
                block = Class(args[0], "appobject" in args[1:], "internal" in args[1:])
                model.classes.append(block)
            else:
                fail("expected library NAME, id NAME VALUE, enum NAME or class NAME [appobject] [internal]")
            continue
        if indent != 2 or block is None:
            fail("unexpected indentation")
        if block is model:
            if key not in ("uuid", "version", "lcid", "help") or len(args) != 1:
                fail("expected uuid, version, lcid or help, with one value")
            setattr(model, key, args[0])
        elif isinstance(block, Enum):
            if key in ("uuid", "doc") and len(args) == 1:
                setattr(block, key, args[0])
            elif key == "value" and len(args) == 2:
                block.values.append((args[0], integer(args[1])))
            else:
                fail("expected uuid UUID, doc TEXT or value NAME NUMBER")
        else:
            if key in ("coclass", "interface", "help") and len(args) == 1 and not block.internal:
                setattr(block, key, args[0])
            elif key == "member" and len(args) >= 2:
                flags = args[2:]
                help_text = None
                if not block.internal:
                    if not flags:
                        fail("a member of a public class needs its help string")
                    help_text = flags.pop()
                if not set(flags) <= {"hidden", "custom", "dispatch"}:
                    fail(f"unknown member flags {' '.join(flags)}")
                member = Member(args[0], args[1], "hidden" in flags, "custom" in flags, help_text, "dispatch" in flags)
                block.members.append(member)
            else:
                fail("expected coclass UUID, interface UUID, help TEXT or member NAME ID [hidden] [custom] [dispatch] TEXT")
    check(model)
    return model


def check(model):
    """Raises DescriptionError for a model the generated files could not express or would get wrong."""
    problems = []
    if not model.library or not model.uuid or not model.help:
        problems.append("the library needs a name, a uuid and a help string")
    if not model.version or not re.match(r"^\d+\.\d+$", model.version):
        problems.append("the library needs a version MAJOR.MINOR")
    if not model.lcid or not model.lcid.isdigit():
        problems.append("the library needs a numeric lcid")
    uuids = [model.uuid]
    names = set()
    for e in model.enums:
        uuids.append(e.uuid)
        if not e.values or not e.doc:
            problems.append(f"enum {e.name} needs a doc line and values")
        for name, _ in e.values:
            if name in names:
                problems.append(f"enum value {name} is defined twice")
            names.add(name)
    kinds = [e for e in model.enums if e.name == "NodeType"]
    if not kinds:
        problems.append("the enumeration NodeType (the node kinds) is missing")
    for name, value, _ in TABLE_KINDS:
        if kinds and (name in names or value in dict(kinds[0].values).values()):
            problems.append(f"NodeType may not have the node table's own kind {name} = {value}")
    ids = dict(model.ids)
    apps = [c.name for c in model.public if c.appobject]
    if len(apps) > 1:
        problems.append(f"more than one application object: {', '.join(apps)}")
    seen_classes = set()
    for c in model.classes:
        if c.name in seen_classes:
            problems.append(f"class {c.name} is described twice")
        seen_classes.add(c.name)
        if not c.internal:
            uuids += [c.coclass, c.interface]
            if not c.help:
                problems.append(f"class {c.name} needs a help string")
        if not c.members:
            problems.append(f"class {c.name} has no members")
        seen = {}
        dispatch_seen = False
        for m in c.members:
            where = f"{c.name}.{m.name}"
            if m.dispatch:
                dispatch_seen = True
                if c.internal:
                    problems.append(f"{where}: dispatch is for members of public classes")
            elif dispatch_seen:
                problems.append(f"{where}: the interface's members come before the dispatch members")
            if not NAME.match(m.name):
                problems.append(f"{where}: not a name")
            if m.name.lower() in seen:
                problems.append(f"{where}: described twice (names are matched without regard to letter case)")
            try:
                value = ids[m.ident] if m.ident in ids else int(m.ident, 0)
            except ValueError:
                problems.append(f"{where}: the identifier {m.ident} is neither a number nor the name of an id line")
                value = None
            if value is not None and value in seen.values():
                problems.append(f"{where}: identifier {m.ident} is used by another member of the class")
            seen[m.name.lower()] = value
            kinds = [e.kind for e in m.entries]
            if not kinds or len(set(kinds)) != len(kinds):
                problems.append(f"{where}: needs entries, each kind once")
            elif not m.custom and adapter_kind(kinds) is None:
                problems.append(f"{where}: entries {' '.join(kinds)} need a custom adapter")
            for e in m.entries:
                if e.params is not None:
                    try:
                        params = parameters(e.params)
                    except DescriptionError as err:
                        problems.append(f"{where}: {err}")
                        continue
                    if e.kind in ("propput", "propputref") and (not params or params[-1].retval):
                        problems.append(f"{where}: an assignment entry takes the new value last")
                    if e.kind == "propget" and (not params or not params[-1].retval):
                        problems.append(f"{where}: a propget entry gives its value as [out, retval]")
    for u in uuids:
        if not u or not UUID.match(u):
            problems.append(f"not an upper-case uuid: {u}")
    if len(set(uuids)) != len(uuids):
        problems.append("a uuid is used twice")
    if problems:
        raise DescriptionError("\n".join(f"{DESCRIPTION}: {p}" for p in problems))


class Param:
    def __init__(self, text):
        m = re.match(r"^\[([^\]]*)\]\s+(.+?)\s*(\w+)$", text)
        if not m:
            raise DescriptionError(f"cannot read the parameter '{text}'")
        self.flags = [f.strip() for f in m.group(1).split(",")]
        self.type = m.group(2)
        self.name = m.group(3)
        self.retval = "retval" in self.flags
        self.optional = "optional" in self.flags
        default = [f for f in self.flags if f.startswith("defaultvalue(")]
        self.default = default[0][len("defaultvalue(") : -1] if default else None


def parameters(text):
    """The parameters of an entry's list, split at the commas outside brackets and parentheses."""
    params, depth, start = [], 0, 0
    for i, ch in enumerate(text):
        if ch in "[(":
            depth += 1
        elif ch in "])":
            depth -= 1
        elif ch == "," and depth == 0:
            params.append(text[start:i].strip())
            start = i + 1
    if text[start:].strip():
        params.append(text[start:].strip())
    result = [Param(p) for p in params]
    optional = [p for p in result if not p.retval and p.optional]
    for p in optional:
        if p.default is None:
            raise DescriptionError(f"the optional parameter {p.name} needs a defaultvalue")
    required_after = False
    for p in reversed([p for p in result if not p.retval]):
        if not p.optional:
            required_after = True
        elif required_after:
            raise DescriptionError(f"the optional parameter {p.name} comes before a required one")
    return result


def adapter_kind(kinds):
    """The adapter a member's row uses for entries of these kinds; None when no standard adapter fits."""
    return {
        ("method",): "Method",
        ("propget",): "Getter",
        ("propput",): "Letter",
        ("propget", "propput"): "kGet | kLet",
        ("propget", "propputref"): "kGet | kSet",
    }.get(tuple(kinds))


def id_macro(cls, member):
    return f"DISPID_{cls.name}_{member.name}"


def id_value(text, named):
    if text in named:
        return f"DISPID_{text}"
    value = int(text, 0)
    if value < 0:
        return f"({value})"
    return f"0x{value:08X}" if text.lower().startswith("0x") else str(value)


# ---- brindle/members/MemberIds.h ----


def member_ids(model):
    named = dict(model.ids)
    out = [
        f"/* {STAMP} */",
        "/* The member identifiers of every public interface, in one place: the rows of the member tables",
        "   (brindle/members/MemberLists.h) and the type library (brindle/component/win32/Brindle.idl) both name them.",
        "   Plain C preprocessor definitions, so the IDL compiler reads this file as it is. Identifiers never change:",
        "   early-bound clients depend on them. Installed for programs that call members by identifier; brindle.h does",
        "   not include it. */",
        "#ifndef BRINDLE_MEMBERS_MEMBERIDS_H",
        "#define BRINDLE_MEMBERS_MEMBERIDS_H",
        "",
        "/* Identifiers with names of their own, which members use by name. */",
    ]
    out += [f"#define DISPID_{name} {id_value(str(value), {})}" for name, value in model.ids]
    for c in model.classes:
        out.append("")
        if c.internal:
            out.append(
                f"/* {c.name}: internal, not in the type library; its members are reachable by name for late-bound"
                " clients. */"
            )
        else:
            out.append(f"/* {c.name} */")
        out += [f"#define {id_macro(c, m)} {id_value(m.ident, named)}" for m in c.members]
    out += ["", "#endif", ""]
    return "\n".join(out)


# ---- brindle/table/NodeType.h ----

def node_kinds(model):
    kinds = node_type(model)
    out = [
        f"// {STAMP}",
        "#pragma once",
        "// The node kinds that the records of the node table carry: the object model's enumeration NodeType, and the",
        "// kind that only the table has.",
        "",
        "#include <cstdint>",
        "",
        "namespace brindle {",
        "",
        f"/// {kinds.doc}",
    ]
    out += [f"enum {kinds.name} : int32_t {{"] + [f"  {name} = {value}," for name, value in kinds.values] + ["};"]
    for name, value, doc in TABLE_KINDS:
        out += [""] + [f"/// {line}" for line in doc]
        out.append(f"inline constexpr {kinds.name} {name} = static_cast<{kinds.name}>({value});")
    out += ["", "}  // namespace brindle", ""]
    return "\n".join(out)


def node_type(model):
    return next(e for e in model.enums if e.name == "NodeType")


# ---- brindle/dom/Enumerations.h ----


def enumerations(model):
    out = [
        f"// {STAMP}",
        "#pragma once",
        "// The public enumerations of the object model, with their fixed values, and the names of the node kinds. The",
        "// node kinds themselves (NodeType) are in brindle/table/NodeType.h, where the records are.",
        "",
        "#include <brindle/base/export.h>",
        "#include <brindle/table/NodeType.h>",
        "",
        "#include <cstdint>",
        "",
        "namespace brindle {",
    ]
    for e in model.enums:
        if e is node_type(model):
            continue
        out += ["", f"/// {e.doc}"]
        # One value a line; the trailing comma keeps clang-format from joining them.
        out += [f"enum {e.name} : int32_t {{"] + [f"  {name} = {value}," for name, value in e.values] + ["};"]
    # Defined by hand in brindle/dom/Enumerations.cpp.
    out += [
        "",
        '/// The name of node kind `type` as the tools print it: "element", "attribute", "text", "cdata",',
        '/// "entity-reference", "entity", "processing-instruction", "comment", "document", "doctype" or "notation";',
        "/// `unknown` when `type` is none of the kinds of NodeType.",
        "BRINDLE_API const char* NodeTypeName(int32_t type, const char* unknown) noexcept;",
    ]
    out += ["", "}  // namespace brindle", ""]
    return "\n".join(out)


# ---- brindle/members/ClassList.h ----


def macro(head, lines):
    """A multi-line macro laid out as clang-format lays it out: the line ends aligned after the longest line."""
    body = [head] + [f"  {line}" for line in lines]
    width = max(len(line) for line in body[:-1]) + 1 if len(body) > 1 else 0
    return [line.ljust(width) + "\\" for line in body[:-1]] + [body[-1]]


def class_list(model):
    major, minor = model.version.split(".")
    out = [
        f"// {STAMP}",
        "#pragma once",
        "// The public classes of the object model and the version of their type library.",
        "",
        "#include <cstddef>",
        "#include <cstdint>",
        "",
        "/// Calls X(NAME, APPOBJECT) for each public class, in the order of the type library: APPOBJECT is true for",
        "/// the application object, which creation by name gives as the one instance that NAME::Global() returns.",
    ]
    out += macro(
        "#define BRINDLE_PUBLIC_CLASSES(X)",
        [f"X({c.name}, {'true' if c.appobject else 'false'})" for c in model.public],
    )
    out += [
        "",
        "namespace brindle {",
        "",
        "/// The number of public classes.",
        f"inline constexpr size_t kPublicClassCount = {len(model.public)};",
        "/// The major version of the type library.",
        f"inline constexpr uint16_t kTypeLibraryMajor = {int(major)};",
        "/// The minor version of the type library.",
        f"inline constexpr uint16_t kTypeLibraryMinor = {int(minor)};",
        "/// The locale of the type library.",
        f"inline constexpr uint32_t kTypeLibraryLocale = {int(model.lcid)};",
        "",
        "}  // namespace brindle",
        "",
    ]
    return "\n".join(out)


# ---- brindle/members/MemberLists.h ----


def row(c, m):
    """The expression of the member-table row of member m of class c."""
    if m.custom:
        adapter = f"k{m.name}Adapter"
    else:
        kind = adapter_kind([e.kind for e in m.entries])
        defaults = []
        if m.entries[0].params is not None and kind in ("Method", "Getter"):
            for p in parameters(m.entries[0].params):
                if p.default is not None:
                    defaults.append({"-1": "true", "0": "false"}[p.default] if p.type == "VARIANT_BOOL" else p.default)
        if kind in ("Method", "Getter", "Letter"):
            adapter = f"{kind}<&{c.name}::{m.name}{''.join(', ' + d for d in defaults)}>"
        else:
            adapter = f"BRINDLE_PROPERTY({c.name}, {m.name}, {kind})"
    hidden = ", true" if m.hidden else ""
    return f'Row(u"{m.name}", {id_macro(c, m)}, {adapter}{hidden})'


def member_lists(model):
    out = [
        f"// {STAMP}",
        "#pragma once",
        "// The rows of each class's member table, in the order of its interface: BRINDLE_MEMBERS_<class> lists them",
        "// for brindle/members/ClassTables.cpp, which puts them in the class's table inside namespace brindle. A",
        "// member marked custom in the description takes the adapter k<member>Adapter that ClassTables.cpp defines",
        "// beside the class's table; the others call the C++ member of their name as their entries say: Method,",
        "// Getter (a property that is only read), Letter (one that is only assigned) or BRINDLE_PROPERTY with the",
        "// kinds of its entries. The defaults of optional arguments are the IDL's default values.",
        "",
        "#include <brindle/members/MemberIds.h>",
        "#include <brindle/object/Members.h>",
        "",
        "// The generator writes one row per line, whatever its length.",
        "// clang-format off",
    ]
    for c in model.classes:
        out += ["", f"#define BRINDLE_MEMBERS_{c.name} \\"]
        out += [f"  {row(c, m)}," + (" \\" if i + 1 < len(c.members) else "") for i, m in enumerate(c.members)]
    out += ["// clang-format on", ""]
    return "\n".join(out)


# ---- brindle/component/win32/Brindle.idl ----


def idl(model):
    out = [
        f"// {STAMP}",
        "// The type library of the component, compiled with widl into a resource of Brindle.dll. The member",
        "// identifiers come from brindle/members/MemberIds.h, shared with the member tables of the classes.",
        "",
        '#include "brindle/members/MemberIds.h"',
        "",
        'import "oaidl.idl";',
        "",
        f'[uuid({model.uuid}), version({model.version}), lcid({model.lcid}), helpstring("{model.help}")]',
        f"library {model.library} {{",
        '  importlib("stdole2.tlb");',
        "",
    ]
    out += [f"  interface _{c.name};" for c in model.public]
    for e in model.enums:
        out += ["", f"  typedef [uuid({e.uuid})] enum {e.name} {{"]
        out.append(",\n".join(f"    {name} = {value}" for name, value in e.values))
        out.append(f"  }} {e.name};")
    for c in model.public:
        out += [
            "",
            f'  [uuid({c.interface}), hidden, dual, nonextensible, oleautomation, helpstring("{c.help}")]',
            f"  interface _{c.name} : IDispatch {{",
        ]
        for m in c.members:
            if m.dispatch:
                continue  # reached through IDispatch only: the interface and its vtable stay as they are
            for e in m.entries:
                attrs = [f"id({id_macro(c, m)})"]
                if e.kind != "method":
                    attrs.append(e.kind)
                if m.hidden:
                    attrs.append("hidden")
                attrs.append(f'helpstring("{m.help}")')
                out.append(f"    [{', '.join(attrs)}]")
                out.append(f"    HRESULT {m.name}({e.params});")
        out.append("  };")
    for c in model.public:
        app = "appobject, " if c.appobject else ""
        out += [
            "",
            f'  [uuid({c.coclass}), {app}helpstring("{c.help}")]',
            f"  coclass {c.name} {{",
            f"    [default] interface _{c.name};",
            "  };",
        ]
    out += ["", "};", ""]
    return "\n".join(out)


OUTPUTS = {
    "brindle/members/MemberIds.h": member_ids,
    "brindle/table/NodeType.h": node_kinds,
    "brindle/dom/Enumerations.h": enumerations,
    "brindle/members/ClassList.h": class_list,
    "brindle/members/MemberLists.h": member_lists,
    "brindle/component/win32/Brindle.idl": idl,
}


def main(argv):
    check_only = "--check" in argv
    rest = [a for a in argv if a != "--check"]
    root = pathlib.Path(rest[0] if rest else pathlib.Path(__file__).resolve().parent.parent)
    try:
        model = parse((root / DESCRIPTION).read_text(encoding="utf-8"))
    except DescriptionError as e:
        print(e, file=sys.stderr)
        return 1
    differ = []
    for relative, make in OUTPUTS.items():
        path = root / relative
        text = make(model)
        old = path.read_text(encoding="utf-8") if path.exists() else None
        if old == text:
            continue
        differ.append(relative)
        if not check_only:
            path.write_text(text, encoding="utf-8")
    if check_only:
        for relative in differ:
            print(f"{relative}: differs from what {DESCRIPTION} makes (run tools/make_object_model.py)")
        if differ:
            print(f"{len(differ)} generated files are out of date", file=sys.stderr)
            return 1
        print(f"{len(OUTPUTS)} generated files match {DESCRIPTION}")
        return 0
    for relative in differ:
        print(f"wrote {relative}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
