#!/usr/bin/env python3
"""Writes the deskwand type stubs (a PEP 561 stub package) from the built module's introspection.

Usage: PYTHONPATH=build/dev-NAME python scripts/gen_stubs.py [--out DIR] [--check]

Everything in the stubs comes from the imported module: the names in definition order, the
classes with their methods, class data and instance fields, and each callable's declared
signature (`__deskwand_signature__` for the module's own callables, nanobind's
`__nb_signature__` for the platform modules). Many parameters of the public surface carry no
annotation at run time, on purpose, and mypy --strict refuses calls to untyped functions, so
the tables below give the stub-only type of each such parameter and of every result. A new
unannotated parameter, result or field without a table entry stops the generator with its
name, so the stubs cannot silently fall back to untyped.

The stub package is written as deskwand-stubs/ (mypy and pyright only find stubs of a
single-file extension module through such a package) and is installed next to the module.
"""

from __future__ import annotations

import argparse
import ast
import difflib
import importlib
import re
import sys
import types
import typing
from pathlib import Path
from typing import Any, Iterable

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "scripts"))
from sample_instances import sample_instances  # noqa: E402  (scripts/ is put on the path just above)

DEFAULT_OUT = ROOT / "stubs" / "deskwand-stubs"
HEADER = "# Type stubs of the deskwand extension, written by scripts/gen_stubs.py from the built module. Do not edit.\n"

# Stub types of parameters that have no annotation at run time: qualified name -> {parameter: type}.
# Duck-typed arguments are `object`: bounding boxes of the anchor and wheel methods (four
# numbers or an object whose type is named "Rect"), and the UI Automation elements of the
# element-geometry functions.
PARAM_TYPES: dict[str, dict[str, str]] = {
    "_ShapeBase.move_to": {"args": "Any", "kwargs": "Any"},
    "_ShapeBase.resize": {"args": "Any", "kwargs": "Any"},
    "Overlay.add_rect": {
        "x1": "float",
        "y1": "float",
        "x2": "float",
        "y2": "float",
        "outline": "str",
        "width": "int",
        "fill": "str",
    },
    "Overlay.add_circle": {"cx": "float", "cy": "float", "r": "float", "outline": "str", "width": "int", "fill": "str"},
    "Overlay.add_point": {
        "x": "float",
        "y": "float",
        "r": "float",
        "fill": "str",
        "outline": "Optional[str]",
        "width": "int",
    },
    "Overlay.add_line": {
        "x1": "float",
        "y1": "float",
        "x2": "float",
        "y2": "float",
        "color": "str",
        "width": "int",
        "arrow": "bool",
    },
    "Overlay.add_text": {
        "x": "float",
        "y": "float",
        "text": "str",
        "color": "str",
        "font": "str | tuple[Any, ...]",
        "background": "str",
    },
    "Overlay._rect_coords": {"x1": "float", "y1": "float", "x2": "float", "y2": "float"},
    "_OverlaySingleton.get": {"kwargs": "Any"},
    "get_overlay": {"kwargs": "Any"},
    "Win32.__init__": {"hwnd": "int"},
    "Win32.hover_by_bbox": {"bbox": "object"},
    "Win32.click_by_bbox": {"bbox": "object"},
    "Win32.scroll_wheel": {"bbox": "object", "delta": "int", "use_safe_coord": "bool"},
    "Win32.capture": {"bbox": "Sequence[float]"},
    "RollIntoView": {"win": "object", "ele": "object", "equal": "bool", "bias": "int"},
    "CheckElementPosition": {"win": "object", "ele": "object", "bias": "int"},
    "IsElementInWindow": {"win": "object", "ele": "object", "bias": "int"},
    "GetElementPositionDescription": {"win": "object", "ele": "object", "bias": "int"},
    "main": {"argv": "Optional[Sequence[str]]"},
    "release_keys": {"window": "Win32 | int"},
    "Element.__init__": {"args": "Any", "kwargs": "Any"},
    "Element.__eq__": {"other": "object"},
    # The simulated desktop and platform modules annotate loosely (object, bare containers).
    "simulated.set_monitors": {"monitors": "Sequence[tuple[int, int, int, int]]"},
    "simulated.create_window": {
        "rect": "tuple[int, int, int, int]",
        "client_offset": "tuple[int, int]",
        "show": "Literal['normal', 'minimized', 'maximized', 'hidden']",
        "color": "tuple[int, int, int]",
        "text": "str",
        "class_name": "str",
        "process_id": "Optional[int]",
    },
    "simulated.set_pixels": {"pixels": "tuple[int, int, int] | bytes"},
    "simulated.set_clipboard_text": {"text": "str"},
    "simulated.calls": {"args": "str"},
    "simulated.add_element": {"rect": "tuple[int, int, int, int]", "patterns": "Optional[Sequence[str]]"},
    "simulated.set_element": {"changes": "Any"},
    "win32gui.ScreenToClient": {"point": "tuple[int, int]"},
    "win32api.SetCursorPos": {"point": "tuple[int, int]"},
}

# Stub result types of callables that declare none at run time, or declare a loose one.
RETURN_TYPES: dict[str, str] = {
    "_set_dpi_aware": "None",
    "_get_screen_rect": "Tuple[int, int, int, int]",
    "Overlay.start": "Overlay",
    "Overlay.add_rect": "Rect",
    "Overlay.add_circle": "Circle",
    "Overlay.add_point": "Point",
    "Overlay.add_line": "Line",
    "Overlay.add_text": "Text",
    "Overlay._call": "Optional[object]",
    "Overlay._rect_coords": "Tuple[float, float, float, float]",
    "Win32._overlay": "Overlay",
    "Win32.capture": "Image.Image",
    "RollIntoView": "None",
    "CheckElementPosition": "dict[str, bool]",
    "IsElementInWindow": "bool",
    "GetElementPositionDescription": "str",
    "Element.value": "str",
    "Element.BoundingRectangle": "Any",
    "Element.__repr__": "str",
    "Element.__eq__": "bool",
    "Element.__hash__": "int",
    "simulated.monitors": "list[tuple[int, int, int, int]]",
    "simulated.window_info": "dict[str, Any]",
    "simulated.cursor": "tuple[int, int]",
    "simulated.keys_down": "list[int]",
    "simulated.thread_keys_down": "list[int]",
    "simulated.clipboard_text": "Optional[str]",
    "simulated.calls": "list[tuple[Any, ...]]",
    "simulated.events": "list[tuple[float, str, tuple[Any, ...]]]",
    "win32gui.ScreenToClient": "tuple[int, int]",
    "win32gui.GetWindowRect": "tuple[int, int, int, int]",
    "win32api.GetCursorPos": "tuple[int, int]",
    "win32ui.PyCBitmap.GetInfo": "dict[str, int]",
    "win32ui.PyCBitmap.GetBitmapBits": "bytes",
}
# Methods without a declared result and without an entry above return None; module functions
# and properties must always be listed.

# Types of class data and instance fields that their value cannot tell (None, containers of
# objects, library objects): "Class.field" -> type.
FIELD_TYPES: dict[str, str] = {
    "_OverlaySingleton._lock": "threading.RLock",
    "Overlay.bg": "str",
    "Overlay._root": "Optional[tk.Tk]",
    "Overlay._canvas": "Optional[tk.Canvas]",
    "Overlay._hwnd": "Optional[int]",
    "Overlay._thread": "Optional[threading.Thread]",
    "Overlay._q": "queue.Queue[Callable[[], object]]",
    "_ShapeBase._ov": "Overlay",
    "_ShapeBase._blink_job": "Optional[str]",
    "Circle._cx": "float",
    "Circle._cy": "float",
    "Circle._r": "float",
    "Point._x": "float",
    "Point._y": "float",
    "Point._r": "float",
    # The element rectangle's class is made at import (a named tuple whose type is named "Rect").
    "Element.Rect": "Any",
    "Text._x": "float",
    "Text._y": "float",
    "error.winerror": "int",
    "error.funcname": "str",
}


def _sample_instances(m: types.ModuleType) -> dict[str, Any]:
    """One instance per class, made without side effects outside the process (the overlay is
    never started), to read the fields that the constructors set. The class-level objects of the
    shared samples stay as the class itself: their fields are class data, described from the
    class, and there is no instance to read."""
    return sample_instances(m, m.Overlay(dpi_aware=False))


# Public classes whose instances can hold fields but that have no sample instance, each with why
# the stub loses nothing by it. Any other such class stops the generator: without an instance
# the fields its constructor sets would be left out of the stub unseen.
WITHOUT_SAMPLE = {
    "WindowNotFoundError": "raised with a message alone: no fields of its own",
    "AmbiguousWindowError": "raised with a message alone: no fields of its own",
    "ElementNotFoundError": "raised with a message alone: no fields of its own",
    "AmbiguousElementError": "raised with a message alone: no fields of its own",
    "ElementGoneError": "raised with a message alone: no fields of its own",
    "PatternNotSupportedError": "raised with a message alone: no fields of its own",
    "ImageNotFoundError": "raised with a message alone: no fields of its own",
    "Element": "made only by a UI Automation request; its one field, _state, is private",
}


def _fields_sample(cls: type, qual: str, samples: dict[str, Any]) -> Any:
    """The sample instance whose fields the stub of `cls` lists, or None when there are none to
    list: a class-level object, a class whose instances hold no fields, or one in WITHOUT_SAMPLE.
    A class that can hold fields and has no sample raises StubError naming it."""
    sample = samples.get(cls.__name__)
    if isinstance(sample, type):
        return None
    if sample is None and cls.__dictoffset__ and cls.__name__ not in WITHOUT_SAMPLE:
        raise StubError(
            f"{qual}: no sample instance to read its fields from; add one to scripts/sample_instances.py"
            " (or, if its instances hold no fields of their own, to WITHOUT_SAMPLE in scripts/gen_stubs.py)"
        )
    return sample


class StubError(Exception):
    """A name the generator cannot type from the module and the tables."""


def _render_doc(doc: str | None, indent: str) -> list[str]:
    """The docstring as a literal, its text unchanged (IDEs show stub docstrings of compiled modules)."""
    if not doc:
        return []
    if '"""' in doc or "\\" in doc or doc.endswith('"'):
        return [f"{indent}{doc!r}"]
    return [f'{indent}"""{doc}"""']


def _annotation_text(node: ast.expr | None) -> str | None:
    if node is None:
        return None
    if isinstance(node, ast.Constant) and isinstance(node.value, str):
        return node.value  # forward reference written as text; stubs need no quotes
    return ast.unparse(node)


def _default_text(node: ast.expr) -> str:
    text = ast.unparse(node)
    try:
        ast.literal_eval(text)
    except ValueError:
        return "..."
    return text


def _def_lines(
    name: str,
    qual: str,
    params_src: str,
    declared_return: str | None,
    doc: str | None,
    indent: str,
    *,
    is_method: bool,
    prefer_table: bool,
    decorator: str | None = None,
    strip: Iterable[str] = (),
) -> list[str]:
    """A `def` line from parameter text as written after the name in a def."""
    fn = ast.parse(f"def _f{params_src}: pass").body[0]
    assert isinstance(fn, ast.FunctionDef)
    a = fn.args
    table = PARAM_TYPES.get(qual, {})
    missing: list[str] = []

    def param(arg: ast.arg, default: ast.expr | None, prefix: str = "") -> str:
        ann = _annotation_text(arg.annotation)
        for s in strip:
            ann = ann.replace(s, "") if ann else ann
        if arg.arg in table and (prefer_table or ann is None):
            ann = table[arg.arg]
        elif ann is not None and prefer_table:
            ann = _tighten(ann)
        if ann is None and not (is_method and arg is first):
            missing.append(arg.arg)
        text = prefix + arg.arg + (f": {ann}" if ann is not None and not (is_method and arg is first) else "")
        if default is not None:
            text += (" = " if ann is not None else "=") + _default_text(default)
        return text

    positional = a.posonlyargs + a.args
    first = positional[0] if positional else None
    defaults: list[ast.expr | None] = [None] * (len(positional) - len(a.defaults)) + list(a.defaults)
    parts = [param(arg, d) for arg, d in zip(positional, defaults)]
    if a.posonlyargs:
        parts.insert(len(a.posonlyargs), "/")
    if a.vararg:
        parts.append(param(a.vararg, None, "*"))
    elif a.kwonlyargs:
        parts.append("*")
    parts += [param(arg, d) for arg, d in zip(a.kwonlyargs, a.kw_defaults)]
    if a.kwarg:
        parts.append(param(a.kwarg, None, "**"))

    ret = declared_return if declared_return is not None else _annotation_text(fn.returns)
    for s in strip:
        ret = ret.replace(s, "") if ret else ret
    if qual in RETURN_TYPES and (prefer_table or ret is None):
        ret = RETURN_TYPES[qual]
    elif ret is not None and prefer_table:
        ret = _tighten(ret)
    if ret is None:
        if is_method:
            ret = "None"
        else:
            missing.append("<return>")
    if missing:
        raise StubError(f"{qual}: no stub type for {', '.join(missing)}; add it to the tables in scripts/gen_stubs.py")
    out = [f"{indent}@{decorator}"] if decorator else []
    body = _render_doc(doc, indent + "    ")
    head = f"{indent}def {name}({', '.join(parts)}) -> {ret}:"
    if body:
        return out + [head] + body
    return out + [head + " ..."]


_BARE_GENERICS = {"tuple": "tuple[Any, ...]", "list": "list[Any]", "dict": "dict[Any, Any]"}


def _tighten(ann: str) -> str:
    """Bare containers from nanobind's signatures get explicit parameters (clean under --strict)."""
    return _BARE_GENERICS.get(ann, ann)


def _value_type(value: Any, key: str, module: types.ModuleType) -> str:
    if key in FIELD_TYPES:
        return FIELD_TYPES[key]
    if isinstance(value, bool):
        return "bool"
    for t in (int, float, str, bytes):
        if isinstance(value, t):
            return t.__name__
    if isinstance(value, tuple) and value:
        return "tuple[" + ", ".join(_value_type(v, key, module) for v in value) + "]"
    if isinstance(value, (list, dict)) and value:
        items = value.items() if isinstance(value, dict) else [(None, v) for v in value]
        ktypes = {_value_type(k, key, module) for k, _ in items if k is not None}
        vtypes = {_value_type(v, key, module) for _, v in items}
        if len(vtypes) == 1 and len(ktypes) <= 1:
            vt = vtypes.pop()
            return f"dict[{ktypes.pop()}, {vt}]" if ktypes else f"list[{vt}]"
    cls: type = type(value)
    name: str = cls.__name__
    if getattr(module, name, None) is cls:
        return name
    raise StubError(f"{key}: cannot tell the stub type of {value!r}; add it to FIELD_TYPES in scripts/gen_stubs.py")


def _nb_lines(name: str, qual: str, fn: Any, indent: str, own_prefix: str, *, is_method: bool) -> list[str]:
    lines: list[str] = []
    sigs = fn.__nb_signature__
    for text, doc, defaults in sigs:
        text = re.sub(r"\\(\d+)", lambda mt: repr(defaults[int(mt.group(1))]), text)
        mt = re.fullmatch(r"def \w+(\(.*\))(?: -> (.+))?", text, re.S)
        if not mt:
            raise StubError(f"{qual}: unexpected nanobind signature {text!r}")
        if len(sigs) > 1:
            lines.append(f"{indent}@overload")
        lines += _def_lines(
            name,
            qual,
            mt.group(1),
            mt.group(2),
            doc,
            indent,
            is_method=is_method,
            prefer_table=True,
            strip=[own_prefix],
        )
    return lines


def _is_nb(obj: Any) -> bool:
    return hasattr(obj, "__nb_signature__")


def _described(obj: Any) -> Any:
    """The described callable behind a function or class-method entry, or None."""
    target = obj.__func__ if isinstance(obj, classmethod) else obj
    return target if isinstance(getattr(target, "__deskwand_signature__", None), str) else None


def _declared_result(described: Any) -> str | None:
    """The result type a described getter's signature declares ("(self) -> int": "int"), or None."""
    if described is None:
        return None
    _, arrow, result = described.__deskwand_signature__.rpartition(") -> ")
    return result.strip() or None if arrow else None


def _class_lines(cls: type, module: types.ModuleType, mod_key: str, samples: dict[str, Any]) -> list[str]:
    prefix = f"{mod_key}." if mod_key else ""
    bases = [b for b in cls.__bases__ if b is not object]
    base_text = "(" + ", ".join(b.__name__ for b in bases) + ")" if bases else ""
    lines = [f"class {cls.__name__}{base_text}:"]
    body = _render_doc(cls.__doc__ if cls.__doc__ != _inherited_doc(cls) else None, "    ")
    annotations = cls.__dict__.get("__annotations__", {})
    inherited_fields: set[str] = set()
    for b in bases:
        if b.__name__ in samples and not isinstance(samples[b.__name__], type):
            inherited_fields |= set(vars(samples[b.__name__]))
    for key, value in vars(cls).items():
        qual = f"{prefix}{cls.__name__}.{key}"
        if key.startswith("__") and key != "__init__":
            continue
        described = _described(value)
        if described is not None:
            deco = "classmethod" if isinstance(value, classmethod) else None
            body += _def_lines(
                key,
                qual,
                described.__deskwand_signature__,
                None,
                described.__doc__,
                "    ",
                is_method=True,
                prefer_table=False,
                decorator=deco,
            )
        elif _is_nb(value):
            body += _nb_lines(
                key, qual, value, "    ", f"deskwand.{mod_key}." if mod_key else "deskwand.", is_method=True
            )
        elif isinstance(value, property):
            getter = _described(value.fget)
            # The table first; else the result its getter's signature declares ("(self) -> str",
            # as the element properties do, from their rows in uia_properties.hpp).
            ret = RETURN_TYPES.get(qual) or _declared_result(getter)
            if ret is None:
                raise StubError(
                    f"{qual}: no stub type for the property; add it to RETURN_TYPES in scripts/gen_stubs.py"
                )
            body += ["    @property", f"    def {key}(self) -> {ret}: ..."]
            if getter is not None and getter.__doc__:
                body[-1] = body[-1][:-4]
                body += _render_doc(getter.__doc__, "        ")
        elif key == "__init__":
            continue  # a native slot wrapper: the class takes no constructor arguments of its own
        elif key in annotations:
            body.append(f"    {key}: ClassVar[{annotations[key]}]")
        elif callable(value) and not isinstance(value, type):
            raise StubError(f"{qual}: a callable the generator does not know how to describe")
        else:
            body.append(f"    {key}: ClassVar[{_value_type(value, f'{cls.__name__}.{key}', module)}]")
    sample = _fields_sample(cls, f"{prefix}{cls.__name__}", samples)
    if sample is not None:
        for key in _sample_fields(cls, sample):
            if key not in inherited_fields and key not in vars(cls):
                body.append(f"    {key}: {_value_type(getattr(sample, key), f'{cls.__name__}.{key}', module)}")
    if not body:
        body = ["    ..."]
    return lines + body


def _sample_fields(cls: type, sample: Any) -> list[str]:
    """The instance's fields in their order. A field that FIELD_TYPES declares but that lives in
    a slot of a built-in base (on Windows OSError keeps winerror there, not in the instance dict)
    goes before the next declared field, so every platform makes the same stub."""
    fields = list(vars(sample))
    declared = [k.split(".", 1)[1] for k in FIELD_TYPES if k.split(".", 1)[0] == cls.__name__]
    for i, key in enumerate(declared):
        if key in fields or not hasattr(sample, key):
            continue
        following = [fields.index(k) for k in declared[i + 1 :] if k in fields]
        fields.insert(following[0] if following else len(fields), key)
    return fields


def _inherited_doc(cls: type) -> str | None:
    for b in cls.__mro__[1:]:
        if b.__doc__:
            return b.__doc__
    return None


# Helpers of the stubs themselves; imported without "as", so they are not re-exported.
TYPING_HEADER = "from typing import Any, ClassVar, Sequence, overload\n"
# The top module re-exports Literal and Optional itself; submodules import them as helpers.
SUB_TYPING_HEADER = "from typing import Any, ClassVar, Literal, Optional, Sequence, overload\n"


def _module_stub(
    module: types.ModuleType,
    mod_key: str,
    root: types.ModuleType,
    samples: dict[str, Any],
    submodules: list[tuple[str, types.ModuleType]],
) -> str:
    """The text of one stub file. `mod_key` is "" for the top module, else the submodule's name."""
    prefix = f"{mod_key}." if mod_key else ""
    own_prefix = f"deskwand.{mod_key}." if mod_key else "deskwand."
    out: list[str] = [HEADER.rstrip("\n"), (SUB_TYPING_HEADER if mod_key else TYPING_HEADER).rstrip("\n")]
    out.append("")
    for key, value in vars(module).items():
        if key.startswith("__"):
            continue
        qual = prefix + key
        if isinstance(value, types.ModuleType):
            name = value.__name__
            if name.startswith("deskwand."):
                out.append(f"from . import {name.split('.', 1)[1]} as {key}")
                submodules.append((name.split(".", 1)[1], value))
            elif "." in name:
                pkg, leaf = name.rsplit(".", 1)
                out.append(f"from {pkg} import {leaf} as {key}" if leaf == key else f"import {name} as {key}")
            else:
                out.append(f"import {name} as {key}")
        elif getattr(typing, key, None) is value and not isinstance(value, type):
            out.append(f"from typing import {key} as {key}")
        elif isinstance(value, type) and value.__module__ != module.__name__:
            if value.__module__ == root.__name__:
                out.append(f"from deskwand import {value.__name__} as {key}")
            else:
                raise StubError(f"{qual}: a class from {value.__module__} the generator does not re-export")
        elif isinstance(value, type):
            out += ["", *_class_lines(value, module, mod_key, samples), ""]
        elif _described(value) is not None:
            out += _def_lines(
                key, qual, value.__deskwand_signature__, None, value.__doc__, "", is_method=False, prefer_table=False
            )
        elif _is_nb(value):
            out += _nb_lines(key, qual, value, "", own_prefix, is_method=False)
        elif callable(value):
            raise StubError(f"{qual}: a callable the generator does not know how to describe")
        else:
            out.append(f"{key}: {_value_type(value, qual, module)}")
    text = "\n".join(out) + "\n"
    text = re.sub(r"\n{3,}", "\n\n", text)
    return text


def generate(module_name: str = "deskwand") -> dict[str, str]:
    """File name -> text of every stub file of the package."""
    root = importlib.import_module(module_name)
    samples = _sample_instances(root)
    submodules: list[tuple[str, types.ModuleType]] = []
    files = {"__init__.pyi": _module_stub(root, "", root, samples, submodules)}
    for key, sub in submodules:
        files[f"{key}.pyi"] = _module_stub(sub, key, root, {}, [])
    return files


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", type=Path, default=DEFAULT_OUT, help="stub package directory to write")
    parser.add_argument(
        "--check", action="store_true", help="compare with --out instead of writing; exit 1 on a difference"
    )
    args = parser.parse_args(argv)
    try:
        files = generate()
    except StubError as exc:
        print(f"gen_stubs: {exc}", file=sys.stderr)
        return 2
    if args.check:
        diff = diff_with(files, args.out)
        if diff:
            print(diff, end="")
            print(
                "gen_stubs: the stubs differ from the module; run scripts/gen_stubs.py to update them", file=sys.stderr
            )
            return 1
        return 0
    args.out.mkdir(parents=True, exist_ok=True)
    for stale in args.out.glob("*.pyi"):
        if stale.name not in files:
            stale.unlink()
    for name, text in files.items():
        (args.out / name).write_text(text, encoding="utf-8")
    print(f"wrote {len(files)} stub files to {args.out}")
    return 0


def diff_with(files: dict[str, str], directory: Path) -> str:
    """Unified diff of the committed stub files against freshly generated ones ("" when equal)."""
    chunks: list[str] = []
    names = sorted(set(files) | {p.name for p in directory.glob("*.pyi")})
    for name in names:
        path = directory / name
        old = path.read_text(encoding="utf-8") if path.exists() else ""
        new = files.get(name, "")
        if old != new:
            chunks += difflib.unified_diff(
                old.splitlines(True), new.splitlines(True), f"committed/{name}", f"generated/{name}"
            )
    return "".join(chunks)


if __name__ == "__main__":
    sys.exit(main())
