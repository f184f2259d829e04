"""The source tree's layers: each folder includes only the layers below it."""

import re
from pathlib import Path

import pytest

SRC = Path(__file__).resolve().parent.parent / "src"
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
FEATURES = ("overlay", "window", "keyboard", "geometry", "finding", "elements", "spy")


def layer(path: str) -> str:
    """The layer of a path relative to src/."""
    parts = path.split("/")
    if parts[0] == "platform":
        return "platform/python" if parts[1] == "python" else "platform"
    if parts[0] == "overlay" and parts[1] == "tk":
        return "tk"
    if parts[0] in FEATURES:
        return "feature"
    return parts[0]


# What each layer may include besides its own folder. The Python helpers, the platform core and
# the image search engine (src/imaging) are ground floors: none includes another.
ALLOWED = {
    "python": set(),
    "platform": set(),
    "imaging": set(),
    "platform/python": {"python", "platform"},
    "tk": {"python", "platform", "platform/python"},
    "feature": {"python", "platform", "platform/python", "tk", "imaging"},
    "module": {"python", "platform", "platform/python", "tk", "feature", "imaging"},
}


def includes():
    for source in sorted(SRC.rglob("*.[ch]pp")):
        own = source.relative_to(SRC).as_posix()
        for target in INCLUDE.findall(source.read_text(encoding="utf-8")):
            yield own, target


def test_every_include_goes_down_or_stays_in_its_folder():
    seen = {layer(own) for own, _ in includes()}
    assert seen == set(ALLOWED), f"layers found in src/: {sorted(seen)}"
    wrong = []
    for own, target in includes():
        mine, theirs = layer(own), layer(target)
        same_folder = own.rsplit("/", 1)[0] == target.rsplit("/", 1)[0]
        same_layer = mine == theirs != "feature"
        if same_folder or same_layer or theirs in ALLOWED[mine]:
            continue
        # Features meet only through each other's definition steps.
        if mine == theirs == "feature" and target.endswith("/definitions.hpp"):
            continue
        wrong.append(f"{own} includes {target}")
    assert not wrong, "\n".join(wrong)


def feature_arrows():
    """{feature folder: {feature folders it includes}}, from the #include lines of src/."""
    arrows = {}
    for own, target in includes():
        mine, theirs = own.split("/")[0], target.split("/")[0]
        if layer(own) == layer(target) == "feature" and mine != theirs:
            arrows.setdefault(mine, set()).add(theirs)
    return arrows


def cycle(arrows):
    """A list of folders running in a circle (first == last), or None when the arrows have none."""
    done, path = set(), []

    def visit(node):
        if node in path:
            return path[path.index(node) :] + [node]
        if node in done:
            return None
        path.append(node)
        for target in sorted(arrows.get(node, ())):
            found = visit(target)
            if found:
                return found
        path.pop()
        done.add(node)
        return None

    for start in sorted(arrows):
        found = visit(start)
        if found:
            return found
    return None


@pytest.mark.parametrize(
    "arrows, expected",
    [
        ({"window": {"keyboard", "finding"}, "spy": {"window"}}, None),
        # A shared helper declared in window/ and read by keyboard/, which window/ assembles.
        ({"window": {"keyboard"}, "keyboard": {"window"}}, ["keyboard", "window", "keyboard"]),
        ({"spy": {"window"}, "window": {"finding"}, "finding": {"spy"}}, ["finding", "spy", "window", "finding"]),
    ],
    ids=["tree", "two-folder-loop", "three-folder-loop"],
)
def test_cycle_finds_a_loop_between_folders(arrows, expected):
    assert cycle(arrows) == expected


def test_no_feature_includes_a_feature_that_includes_it():
    # Features may include each other's definitions.hpp, but only downwards: a loop means one of
    # them holds a helper the other needs, which belongs a floor lower (platform/python, python).
    loop = cycle(feature_arrows())
    assert loop is None, "features include each other in a loop: " + " -> ".join(loop)


# C++ raises a Python exception through python/raise.hpp, never by throwing nanobind's exception
# classes (nb::type_error and the like) nor by setting the error by hand before throwing
# nb::python_error(): only then does on_ordinary_error see it as the exception it is.
# nb::python_error() itself stays, for an error a Python C API call has already set.
FOREIGN_RAISE = re.compile(
    r"throw\s+nb::(?!python_error\b)\w+_error\s*\("
    r"|PyErr_(?:SetString|Format|SetObject)\([^;]*\);\s*throw\s+nb::python_error\s*\("
)


def foreign_raises():
    """{path relative to src/: [line numbers]} of every raise that bypasses python/raise.hpp."""
    found = {}
    for source in sorted(SRC.rglob("*.[ch]pp")):
        if source == SRC / "python" / "raise.hpp":  # the raiser itself
            continue
        text = source.read_text(encoding="utf-8")
        lines = [text.count("\n", 0, m.start()) + 1 for m in FOREIGN_RAISE.finditer(text)]
        if lines:
            found[source.relative_to(SRC).as_posix()] = lines
    return found


@pytest.mark.parametrize(
    "code, caught",
    [
        ('throw nb::type_error("x must be a str");', True),
        ("throw  nb::value_error(message.c_str());", True),
        ('PyErr_SetString(PyExc_TypeError, "no");\n        throw nb::python_error();', True),
        ("if (result == nullptr)\n        throw nb::python_error();", False),
        ('raise(PyExc_TypeError, "%s must be an int", name);', False),
        ('PyErr_SetString(PyExc_TypeError, "no");\n        return nullptr;', False),
    ],
    ids=["nb-type-error", "nb-value-error", "set-by-hand-then-throw", "rethrow-api-error", "raise", "c-api-slot"],
)
def test_foreign_raise_pattern(code, caught):
    assert bool(FOREIGN_RAISE.search(code)) is caught


def test_every_raise_goes_through_the_raiser():
    found = foreign_raises()
    assert not found, f"raise through deskwand::raise (python/raise.hpp) instead: {found}"


# The platform core is Windows' own floor; the image search knows neither Python nor Windows.
FORBIDDEN = {
    "platform": r"#\s*include\s+[<\"](nanobind/|Python\.h)",
    "imaging": r"#\s*include\s+[<\"](nanobind/|Python\.h|windows\.h|platform/)",
}


@pytest.mark.parametrize("folder", ["platform", "imaging"])
def test_the_ground_floors_include_nothing_of_python(folder):
    core = [p for p in SRC.joinpath(folder).rglob("*.[ch]pp") if "python" not in p.relative_to(SRC).parts]
    assert core, f"no {folder} sources found"
    offending = [
        p.relative_to(SRC).as_posix() for p in core if re.search(FORBIDDEN[folder], p.read_text(encoding="utf-8"))
    ]
    assert not offending, offending
