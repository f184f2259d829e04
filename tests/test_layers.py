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
