"""Many threads drawing while the singleton is closed and rebuilt: no hang, no crash, no stray error."""

import os
import sys

from helpers import overlay_threads, wait_until

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "stress"))
from overlay_stress import hammer  # noqa: E402


def test_drawing_while_the_singleton_is_closed_and_restarted(make_overlay):
    ops, allowed, unexpected, alive = hammer(duration=2.0, workers=8)
    assert (unexpected, alive) == ([], 0)
    assert ops > 0 and allowed > 0  # both outcomes really happened
    assert wait_until(lambda: not overlay_threads(), timeout=15)
