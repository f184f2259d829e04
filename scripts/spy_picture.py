#!/usr/bin/env python3
"""Makes docs/images/spy-highlight.png: `deskwand highlight` outlining an application window on X.

Usage: python scripts/spy_picture.py [--out PATH]   (on $DISPLAY; a private Xvfb when it is unset)

X11 has no colour-keyed windows, so the overlay's white background hides what is under it (see
docs/x11.md). On Windows the white is see-through; the picture shows that view by taking the
screen once without the overlay and once with the outline, and keeping the first wherever the
overlay is white.
"""

import argparse
import os
import subprocess
import sys
import textwrap
import threading
import time
from pathlib import Path

from PIL import Image, ImageGrab

import deskwand
from deskwand import simulated as desk
from xvfb import start_xvfb, stop_xvfb

ROOT = Path(__file__).resolve().parent.parent
APP = textwrap.dedent("""
    import tkinter as tk
    root = tk.Tk()
    root.overrideredirect(True)
    root.geometry("520x340+160+120")
    root.configure(bg="#2b5797")
    tk.Label(root, text="  Invoice 2041 - Editor", bg="#2b5797", fg="white", anchor="w",
             font=("DejaVu Sans", 11)).pack(fill="x", ipady=6)
    body = tk.Frame(root, bg="#f0f0f0")
    body.pack(fill="both", expand=True)
    text = tk.Text(body, height=10, font=("DejaVu Sans Mono", 11), relief="flat")
    text.insert("1.0", "Customer: Contoso Ltd.\\nAmount:   1,250.00 EUR\\nDue:      2027-01-15\\n")
    text.pack(fill="both", expand=True, padx=10, pady=(10, 4))
    row = tk.Frame(body, bg="#f0f0f0")
    row.pack(fill="x", padx=10, pady=(4, 10))
    for label in ("Save", "Send", "Close"):
        tk.Button(row, text=label, width=8).pack(side="right", padx=4)
    root.update()
    print(root.winfo_rootx(), root.winfo_rooty(), root.winfo_width(), root.winfo_height(), flush=True)
    root.after(20000, root.destroy)
    root.mainloop()
""")


def grab():
    return ImageGrab.grab(xdisplay=os.environ["DISPLAY"]).convert("RGB")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=str(ROOT / "docs" / "images" / "spy-highlight.png"))
    args = parser.parse_args()
    xvfb = None
    if not os.environ.get("DISPLAY"):
        xvfb, display = start_xvfb(timeout=10)
        if xvfb is None:
            raise SystemExit("no X display, and Xvfb did not start")
        os.environ["DISPLAY"] = display
    try:
        return draw(args.out)
    finally:
        if xvfb is not None:
            stop_xvfb(xvfb)


def draw(out):
    """Shows the application, outlines it with `deskwand highlight` and writes the picture to `out`."""
    app = subprocess.Popen([sys.executable, "-c", APP], stdout=subprocess.PIPE, text=True)
    try:
        x, y, w, h = map(int, app.stdout.readline().split())
        time.sleep(0.5)
        under = grab()
        # The same window on the simulated desktop, so the command finds and outlines it.
        desk.reset()
        hwnd = desk.create_window((x, y, x + w, y + h), text="Invoice 2041 - Editor")
        worker = threading.Thread(target=deskwand.main, args=(["highlight", hex(hwnd), "--seconds", "3"],))
        worker.start()
        time.sleep(1.0)  # inside the first shown phase would be too early for Tk's first map
        shot = None
        for _ in range(40):
            candidate = grab()
            if candidate.getpixel((x + 1, y + h // 2)) == (255, 0, 0):
                shot = candidate
                break
            time.sleep(0.05)
        worker.join(10)
        if shot is None:
            raise SystemExit("the outline never showed")
        # Wherever the overlay is white, Windows shows what lies beneath it.
        see_through = Image.eval(shot.convert("L"), lambda v: 255 if v == 255 else 0)
        desktop = Image.new("RGB", under.size, (58, 110, 165))  # Xvfb's root window is black
        desktop.paste(under.crop((x, y, x + w, y + h)), (x, y))
        picture = Image.composite(desktop, shot, see_through)
        picture.crop((x - 60, y - 50, x + w + 60, y + h + 50)).save(out)
        print(f"wrote {out}")
    finally:
        app.kill()
        app.wait(10)
    return 0


if __name__ == "__main__":
    sys.exit(main())
