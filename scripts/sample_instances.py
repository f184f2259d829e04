"""One instance of each public class of deskwand, for the stub generator and the any-argument test."""

from __future__ import annotations

import types
from typing import Any, Mapping


def sample_instances(
    m: types.ModuleType, overlay: Any, hwnd: int = 0, items: Mapping[str, int | str] | None = None
) -> dict[str, Any]:
    """Class name -> instance: `overlay` itself, the shape handles on it over the canvas items
    `items` names per class (item 1 for each class not named), a Win32 over `hwnd`, the class-level
    objects, and the module's error as a failing Windows call raises it (no window has handle 0)."""
    # A Text's canvas id is the tag that names its items.
    item: dict[str, int | str] = {
        "_ShapeBase": 1,
        "Rect": 1,
        "Circle": 1,
        "Point": 1,
        "Line": 1,
        "Text": "deskwand.text1",
        **(items or {}),
    }
    samples: dict[str, Any] = {
        "Overlay": overlay,
        "_ShapeBase": m._ShapeBase(overlay, item["_ShapeBase"]),
        "Rect": m.Rect(overlay, item["Rect"]),
        "Circle": m.Circle(overlay, item["Circle"], 0.5, 0.5, 1.5),
        "Point": m.Point(overlay, item["Point"], 0.5, 0.5, 1.5),
        "Line": m.Line(overlay, item["Line"]),
        "Text": m.Text(overlay, item["Text"], 0.5, 0.5),
        "Win32": m.Win32(hwnd),
        "_OverlaySingleton": m._OverlaySingleton,
        "Keys": m.Keys,
        "ImageMatch": m.ImageMatch((10, 20, 42, 36), 0.97, 1.0),
    }
    try:
        m.win32gui.GetWindowRect(0)
    except m.error as exc:
        samples["error"] = exc
    return samples
