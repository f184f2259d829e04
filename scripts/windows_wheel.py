"""Packs a cross-built Windows extension and the stub package into a wheel (metadata from pyproject.toml).

Usage: windows_wheel.py PYD STUBS_DIR PYPROJECT README OUT_DIR
The tag comes from the .pyd's name (deskwand.cp311-win_amd64.pyd -> cp311-cp311-win_amd64).
Prints the wheel's path. Entries are written in a fixed order with a fixed date, so the same
inputs give the same wheel.
"""

import base64
import hashlib
import os
import re
import sys
import zipfile

try:
    import tomllib
except ModuleNotFoundError:  # Python 3.10
    import tomli as tomllib

FIXED_DATE = (2020, 1, 1, 0, 0, 0)


def metadata(project, readme_text):
    lines = [
        "Metadata-Version: 2.1",
        f"Name: {project['name']}",
        f"Version: {project['version']}",
        f"Summary: {project['description']}",
    ]
    license_ = project.get("license", {})
    if isinstance(license_, dict) and "text" in license_:
        lines.append(f"License: {license_['text']}")
    lines.append(f"Requires-Python: {project['requires-python']}")
    lines += [f"Requires-Dist: {dep}" for dep in project.get("dependencies", [])]
    for extra, deps in project.get("optional-dependencies", {}).items():
        lines.append(f"Provides-Extra: {extra}")
        lines += [f'Requires-Dist: {dep}; extra == "{extra}"' for dep in deps]
    lines.append("Description-Content-Type: text/markdown")
    return "\n".join(lines) + "\n\n" + readme_text


def record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


def main(pyd, stubs_dir, pyproject, readme, out_dir):
    match = re.fullmatch(r"(\w+)\.(cp3\d+)-(win_amd64)\.pyd", os.path.basename(pyd))
    if not match:
        raise SystemExit(f"{pyd}: not a name like deskwand.cp311-win_amd64.pyd")
    module, python_tag, platform_tag = match.groups()
    tag = f"{python_tag}-{python_tag}-{platform_tag}"
    with open(pyproject, "rb") as f:
        project = tomllib.load(f)["project"]
    dist = project["name"].replace("-", "_")
    version = project["version"]
    info = f"{dist}-{version}.dist-info"

    files = [(os.path.basename(pyd), open(pyd, "rb").read())]
    for root, dirs, names in os.walk(stubs_dir):
        dirs.sort()
        for name in sorted(names):
            if name.endswith(".pyi") or name == "py.typed":
                path = os.path.join(root, name)
                rel = os.path.relpath(path, os.path.dirname(stubs_dir)).replace(os.sep, "/")
                files.append((rel, open(path, "rb").read()))
    with open(readme, encoding="utf-8") as f:
        files.append((f"{info}/METADATA", metadata(project, f.read()).encode()))
    scripts = project.get("scripts", {})
    if scripts:  # pip makes the console commands (deskwand.exe) from these
        entry_points = "[console_scripts]\n" + "".join(f"{name} = {target}\n" for name, target in scripts.items())
        files.append((f"{info}/entry_points.txt", entry_points.encode()))
    wheel_text = (
        f"Wheel-Version: 1.0\nGenerator: deskwand scripts/windows_wheel.py\nRoot-Is-Purelib: false\nTag: {tag}\n"
    )
    files.append((f"{info}/WHEEL", wheel_text.encode()))
    record = "\n".join([record_line(n, d) for n, d in files] + [f"{info}/RECORD,,"]) + "\n"
    files.append((f"{info}/RECORD", record.encode()))

    os.makedirs(out_dir, exist_ok=True)
    wheel = os.path.join(out_dir, f"{dist}-{version}-{tag}.whl")
    tmp = wheel + ".part"
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in files:
            entry = zipfile.ZipInfo(name, FIXED_DATE)
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.external_attr = 0o644 << 16
            z.writestr(entry, data)
    os.replace(tmp, wheel)
    print(wheel)


if __name__ == "__main__":
    if len(sys.argv) != 6:
        raise SystemExit(__doc__)
    main(*sys.argv[1:])
