"""The source tree's layers: each folder includes only the layers below it."""

import re
from pathlib import Path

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


# What each layer may include besides its own folder. The Python helpers and the platform core
# are both ground floors: neither includes the other.
ALLOWED = {
    "python": set(),
    "platform": set(),
    "platform/python": {"python", "platform"},
    "tk": {"python", "platform", "platform/python"},
    "feature": {"python", "platform", "platform/python", "tk"},
    "module": {"python", "platform", "platform/python", "tk", "feature"},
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


def test_the_platform_core_includes_nothing_of_python():
    core = [p for p in SRC.joinpath("platform").rglob("*.[ch]pp") if "python" not in p.relative_to(SRC).parts]
    assert core, "no platform core sources found"
    offending = [
        p.relative_to(SRC).as_posix()
        for p in core
        if re.search(r"#\s*include\s+[<\"](nanobind/|Python\.h)", p.read_text(encoding="utf-8"))
    ]
    assert not offending, offending
