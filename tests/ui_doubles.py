"""Stand-ins for a caller's UI objects: rectangles and uiautomation-like elements (geometry, bbox, leak tests)."""


class Rect:
    """A caller's rectangle: edges as attributes, height() and ycenter() as uiautomation's rectangles have.

    `note(*entry)`, when given, hears each method call by name (see Element)."""

    def __init__(self, left, top, right, bottom, note=None):
        self.left, self.top, self.right, self.bottom = left, top, right, bottom
        if note is not None:  # a plain rectangle holds nothing but its edges
            self.note = note

    def height(self):
        self._heard("height")
        return self.bottom - self.top

    def ycenter(self):
        self._heard("ycenter")
        return (self.top + self.bottom) // 2

    def _heard(self, *entry):
        note = getattr(self, "note", None)
        if note is not None:
            note(*entry)


def rect_named(**members):
    """An object of a new type named "Rect" with only the given members (edges, __iter__, ...).

    The module tells a rectangle from a 4-sequence by the type's name, so these probe which
    members it then reads."""
    return type("Rect", (), members)()


class Element:
    """A UI element: BoundingRectangle built afresh from `rect` at every read, Exists(), WheelUp()/WheelDown().

    The wheel scrolls this element `step` pixels (scrolling down moves it up the screen) unless
    `wheel(direction)` is given: a window's wheel moves the element inside it. `note(*entry)`, when
    given, hears every access first ("<name>.rect", ("Exists", *args), "WheelUp", "WheelDown",
    and the rectangle's "height"/"ycenter"), so a test can check their order or make any one of
    them fail by raising."""

    def __init__(self, left, top, right, bottom, *, name="ele", exists=True, step=40, wheel=None, note=None):
        self.rect = [left, top, right, bottom]
        self.name, self.exists, self.step = name, exists, step
        self.wheel = wheel or self.scroll
        self.note = note

    @property
    def BoundingRectangle(self):
        self._heard(f"{self.name}.rect")
        return Rect(*self.rect, note=self.note)

    def Exists(self, *args):
        self._heard("Exists", *args)
        return self.exists

    def WheelUp(self):
        self._heard("WheelUp")
        self.wheel(-1)

    def WheelDown(self):
        self._heard("WheelDown")
        self.wheel(+1)

    def scroll(self, direction, step=None):
        step = self.step if step is None else step
        self.rect[1] -= direction * step
        self.rect[3] -= direction * step

    def _heard(self, *entry):
        if self.note is not None:
            self.note(*entry)
