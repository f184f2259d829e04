"""Shape creation and shape handles: canvas items, their options, moves, resizes and removal."""

import os
import subprocess
import sys
import textwrap

import pytest

import deskwand
from helpers import finish, item_coords, item_option, on_gui, settle, wait_until


def options(ov, item, *names):
    return on_gui(ov, lambda: {n: ov._canvas.itemcget(item, n) for n in names})


@pytest.mark.parametrize("make, kind, coords, opts", [
    pytest.param(lambda ov: ov.add_rect(200, 150, 700, 450), "rectangle", [200, 150, 700, 450],
                 {"outline": "red", "width": "4.0", "fill": ""}, id="rect"),
    pytest.param(lambda ov: ov.add_circle(300, 200, 50), "oval", [250, 150, 350, 250],
                 {"outline": "lime", "width": "6.0", "fill": ""}, id="circle"),
    pytest.param(lambda ov: ov.add_circle(300, 200, 0), "oval", [300, 200, 300, 200],
                 {"outline": "lime"}, id="circle-zero-radius"),
    pytest.param(lambda ov: ov.add_point(10, 20), "oval", [6, 16, 14, 24],
                 {"outline": "yellow", "width": "1.0", "fill": "yellow"}, id="point-defaults"),
    pytest.param(lambda ov: ov.add_point(10, 20, fill="red", outline=""), "oval", [6, 16, 14, 24],
                 {"outline": "red", "fill": "red"}, id="point-empty-outline-takes-fill"),
    pytest.param(lambda ov: ov.add_point(10, 20, outline="cyan"), "oval", [6, 16, 14, 24],
                 {"outline": "cyan", "fill": "yellow"}, id="point-own-outline"),
    pytest.param(lambda ov: ov.add_point(10, 20, 2, fill="", outline=None), "oval", [8, 18, 12, 22],
                 {"outline": "", "fill": ""}, id="point-hollow"),
    pytest.param(lambda ov: ov.add_line(10, 20, 110, 70), "line", [10, 20, 110, 70],
                 {"fill": "red", "width": "3.0", "arrow": "none"}, id="line-defaults"),
    pytest.param(lambda ov: ov.add_line(110, 70, 10, 20, color="blue", width=5, arrow=True), "line",
                 [110, 70, 10, 20], {"fill": "blue", "width": "5.0", "arrow": "last"}, id="line-arrow-at-the-end"),
])  # fmt: skip
def test_creation_draws_the_item(ov, make, kind, coords, opts):
    shape = make(ov)
    assert shape._ov is ov and type(shape._id) is int
    assert on_gui(ov, lambda: ov._canvas.type(shape._id)) == kind
    assert item_coords(ov, shape._id) == coords
    assert options(ov, shape._id, *opts) == opts


def test_rect_corners_are_passed_in_the_order_given(ov):
    given = []
    real = ov._canvas.create_rectangle
    ov._canvas.create_rectangle = lambda *args, **kw: given.append((args, list(kw.items()))) or real(*args, **kw)
    ov.add_rect(700, 450, 200, 150)
    assert given == [((700, 450, 200, 150), [("outline", "red"), ("width", 4), ("fill", "")])]


def item_description(ov, item):
    return on_gui(
        ov,
        lambda: (
            ov._canvas.type(item),
            ov._canvas.coords(item),
            {k: v[-1] for k, v in ov._canvas.itemconfigure(item).items()},
        ),
    )


# Plain numbers and strings take a shorter way to the canvas than tkinter's create methods;
# the rest goes through tkinter. Either way the item must be the one tkinter makes.
@pytest.mark.parametrize(
    "coords, options",
    [
        pytest.param((200, 150, 700.5, 450), {"outline": "red", "width": 3, "fill": "blue"}, id="plain"),
        pytest.param((1e3, -20, 5, 5), {"outline": "#00ff00", "width": 2.5, "fill": ""}, id="floats-negative"),
        pytest.param((10, 20, 30, 40), {"outline": "red", "width": "3", "fill": None}, id="none-option"),
        pytest.param((True, 20, 30, 40), {"outline": ("red",), "width": 1, "fill": ["blue"]}, id="bool-and-sequences"),
    ],
)
@pytest.mark.parametrize("kind", ["rectangle", "oval"])
def test_creation_makes_the_item_tkinter_makes(ov, kind, coords, options):
    x1, y1, x2, y2 = coords
    if kind == "rectangle":
        shape = ov.add_rect(x1, y1, x2, y2, **options)
    else:
        # add_circle turns the centre and radius into this box on the canvas
        shape = ov.add_circle(x1, y1, 0, **options)
        coords = (x1, y1, x1, y1)
    made = on_gui(ov, lambda: getattr(ov._canvas, "create_" + kind)(*coords, **options))
    assert item_description(ov, shape._id) == item_description(ov, made)


# The same for the item kinds whose options are not outline, width and fill. A text's items carry
# the tag that is its handle's _id.
@pytest.mark.parametrize(
    "make, tkinters",
    [
        pytest.param(
            lambda ov: ov.add_line(200, 150, 700.5, 450),
            lambda c, _: c.create_line(200, 150, 700.5, 450, fill="red", width=3, arrow="none"),
            id="line",
        ),
        pytest.param(
            lambda ov: ov.add_line(1, 2, 3, 4, color=("red",), width="2", arrow=1),
            lambda c, _: c.create_line(1, 2, 3, 4, fill=("red",), width="2", arrow="last"),
            id="line-through-tkinter",
        ),
        pytest.param(
            lambda ov: ov.add_text(10, 20.5, "Next: Save", background=""),
            lambda c, tag: c.create_text(
                10, 20.5, fill="black", text="Next: Save", font="Arial 14", anchor="nw", tags=tag
            ),
            id="text",
        ),
        pytest.param(
            lambda ov: ov.add_text(10, 20, 42, color="#0000ff", font=("Courier", 12), background=None),
            lambda c, tag: c.create_text(10, 20, fill="#0000ff", text=42, font=("Courier", 12), anchor="nw", tags=tag),
            id="text-through-tkinter",
        ),
    ],
)
def test_line_and_text_make_the_items_tkinter_makes(ov, make, tkinters):
    shape = make(ov)
    (ours,) = on_gui(ov, lambda: ov._canvas.find_withtag(shape._id))
    made = on_gui(ov, lambda: tkinters(ov._canvas, shape._id))
    assert item_description(ov, ours) == item_description(ov, made)


def text_layout(ov, text):
    """The backdrop's coordinates, the text's extent and the text's coordinates."""

    def read():
        canvas = ov._canvas
        backdrop, item = canvas.find_withtag(text._id)
        return canvas.coords(backdrop), canvas.bbox(item), canvas.coords(item)

    return on_gui(ov, read)


def grown(box, by=4):
    return [box[0] - by, box[1] - by, box[2] + by, box[3] + by]


def test_text_background_is_a_rectangle_behind_the_text(ov):
    text = ov.add_text(100, 50, "Saving the file", color="blue", background="orange")
    canvas = ov._canvas
    items = on_gui(ov, lambda: [(canvas.type(i), canvas.gettags(i)) for i in canvas.find_withtag(text._id)])
    assert items == [("rectangle", (text._id, "deskwand.backdrop")), ("text", (text._id,))]  # backdrop below
    backdrop, box, at = text_layout(ov, text)
    assert at == [100, 50] and backdrop == grown(box)
    assert paints(ov, text) == {
        "fill": "blue",
        "width": "0",
        "backdrop outline": "",
        "backdrop fill": "orange",
        "backdrop width": "1.0",
    }


def test_text_moves_and_changes_with_its_backdrop(ov):
    text = ov.add_text(100, 50, "short")
    text.move_to(300, 200)
    assert (text._x, text._y) == (300, 200)
    settle(ov)
    backdrop, box, at = text_layout(ov, text)
    assert at == [300, 200] and backdrop == grown(box)
    # Changed while hidden (as in a blink's hidden half), the backdrop still fits the new text.
    text.hide()
    text.set_text("a much longer label than before")
    text.show()
    settle(ov)
    backdrop, longer, at = text_layout(ov, text)
    assert longer[2] > box[2] and backdrop == grown(longer)


def test_text_on_overlays_one_after_another(display):
    # Each GUI thread closes its X display when it ends; a later one may get a display at the
    # same address. Text drawn there must still reach the X server intact (a failure ends the
    # process, hence the child process).
    script = """
        import deskwand
        for n in range(8):
            ov = deskwand.Overlay(dpi_aware=False).start()
            ov.add_text(10, 20, f"label {n}")
            ov._call(lambda: ov._root.update(), need_result=True)
            ov.close()
            ov._thread.join(10)
        print("drawn")
    """
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join([os.path.dirname(deskwand.__file__), env.get("PYTHONPATH", "")])
    done = subprocess.run(
        [sys.executable, "-c", textwrap.dedent(script)], capture_output=True, text=True, env=env, timeout=120
    )
    assert (done.returncode, done.stdout.strip()) == (0, "drawn"), done.stderr


def test_text_hide_and_flash_reach_its_backdrop(ov):
    text = ov.add_text(100, 50, "label")
    text.hide()
    settle(ov)
    assert on_gui(ov, lambda: [ov._canvas.itemcget(i, "state") for i in ov._canvas.find_all()]) == ["hidden"] * 2
    text.show()
    text.flash(times=1, interval_sec=0.001)
    assert wait_until(lambda: on_gui(ov, lambda: ov._canvas.find_all()) == ())


@pytest.mark.parametrize(
    "options",
    [
        pytest.param({"outline": "no-such-colour"}, id="colour"),
        pytest.param({"width": "wide"}, id="width"),
    ],
)
def test_creation_errors_are_tkinters(ov, options):
    with pytest.raises(deskwand.tk.TclError) as ours:
        ov.add_rect(1, 2, 3, 4, **options)
    with pytest.raises(deskwand.tk.TclError) as theirs:
        on_gui(ov, lambda: ov._canvas.create_rectangle(1, 2, 3, 4, **{"outline": "red", "width": 4, **options}))
    assert str(ours.value) == str(theirs.value)


def test_a_replaced_canvas_class_method_is_used(ov, monkeypatch):
    seen = []
    real = deskwand.tk.Canvas.create_oval

    def recording(self, *args, **kw):
        seen.append(args)
        return real(self, *args, **kw)

    monkeypatch.setattr(deskwand.tk.Canvas, "create_oval", recording)
    point = ov.add_point(10, 20)
    assert seen == [(6, 16, 14, 24)] and item_coords(ov, point._id) == [6, 16, 14, 24]


def test_creation_converts_to_canvas_coordinates_on_a_virtual_screen(make_overlay, desk):
    desk.set_monitors([(0, 0, 800, 600), (-800, 0, 800, 600)])
    ov = make_overlay()
    rect = ov.add_rect(-700, 10, 100, 110)
    circle = ov.add_circle(0, 100, 10)
    assert item_coords(ov, rect._id) == [100, 10, 900, 110]
    assert item_coords(ov, circle._id) == [790, 90, 810, 110]
    assert (circle._cx, circle._cy, circle._r) == (0, 100, 10)


@pytest.mark.parametrize(
    "make, cls, fields",
    [
        pytest.param(lambda ov: ov.add_rect(1, 2, 3, 4), "Rect", {}, id="rect"),
        pytest.param(lambda ov: ov.add_circle(5, 6, 7), "Circle", {"_cx": 5, "_cy": 6, "_r": 7}, id="circle"),
        pytest.param(lambda ov: ov.add_point(5.5, 6, 7), "Point", {"_x": 5.5, "_y": 6, "_r": 7}, id="point"),
        pytest.param(lambda ov: ov.add_line(1, 2, 3, 4), "Line", {}, id="line"),
        pytest.param(lambda ov: ov.add_text(5.5, 6, "label"), "Text", {"_x": 5.5, "_y": 6}, id="text"),
    ],
)
def test_creation_returns_a_handle_with_its_fields(ov, make, cls, fields):
    shape = make(ov)
    assert type(shape) is getattr(deskwand, cls) and isinstance(shape, deskwand._ShapeBase)
    base = {"_ov": ov, "_id": shape._id, "_blink_job": None, "_visible": True, "_blink_hidden": False}
    assert vars(shape) == {**base, **fields} and list(vars(shape)) == list({**base, **fields})


@pytest.mark.parametrize(
    "make, error",
    [
        pytest.param(lambda ov: ov.add_circle(1, 2), TypeError, id="circle-needs-r"),
        pytest.param(lambda ov: ov.add_circle("x", 2, 3), TypeError, id="circle-arithmetic-on-gui-thread"),
        pytest.param(
            lambda ov: ov.add_rect(1, 2, 3, 4, outline="no-such-colour"), deskwand.tk.TclError, id="bad-colour"
        ),
    ],
)
def test_creation_errors_reach_the_caller(ov, make, error):
    with pytest.raises(error):
        make(ov)
    assert ov.add_rect(0, 0, 1, 1) is not None


@pytest.mark.parametrize(
    "options",
    [
        pytest.param({"background": "no-such-colour"}, id="background"),
        pytest.param({"color": "no-such-colour"}, id="colour"),
        pytest.param({"font": ""}, id="font"),
    ],
)
def test_a_text_that_fails_leaves_nothing_behind(ov, options):
    with pytest.raises(deskwand.tk.TclError):
        ov.add_text(10, 20, "label", **options)
    assert on_gui(ov, lambda: ov._canvas.find_all()) == ()


def test_creation_on_a_closed_overlay_raises(ov):
    ov.close()
    for make in (
        lambda: ov.add_rect(0, 0, 1, 1),
        lambda: ov.add_circle(0, 0, 1),
        lambda: ov.add_point(0, 0),
        lambda: ov.add_line(0, 0, 1, 1),
        lambda: ov.add_text(0, 0, "label"),
    ):
        with pytest.raises(RuntimeError, match="Overlay not started"):
            make()


@pytest.mark.parametrize(
    "operation, expected",
    [
        pytest.param(
            lambda s: s.set_color("cyan"), {"outline": "cyan", "fill": "cyan", "width": "4.0"}, id="set_color"
        ),
        pytest.param(
            lambda s: s.set_outline_color("blue"),
            {"outline": "blue", "fill": "", "width": "4.0"},
            id="set_outline_color",
        ),
        pytest.param(
            lambda s: s.set_fill_color("green"),
            {"outline": "red", "fill": "green", "width": "4.0"},
            id="set_fill_color",
        ),
        pytest.param(lambda s: s.set_width(9), {"outline": "red", "fill": "", "width": "9.0"}, id="set_width"),
    ],
)
def test_recolouring(ov, operation, expected):
    rect = ov.add_rect(10, 10, 50, 50)
    assert operation(rect) is None
    settle(ov)
    assert options(ov, rect._id, "outline", "fill", "width") == expected


def paints(ov, shape):
    """The colour and width options of every item of the shape (a text's backdrop prefixed)."""

    def read():
        canvas, seen = ov._canvas, {}
        for item in canvas.find_withtag(shape._id):
            prefix = "backdrop " if "deskwand.backdrop" in canvas.gettags(item) else ""
            seen.update(
                {
                    prefix + name: canvas.itemcget(item, name)
                    for name in ("outline", "fill", "width")
                    if name in canvas.itemconfigure(item)
                }
            )
        return seen

    return on_gui(ov, read)


class Pointer(deskwand.Line):
    """A caller's own subclass: it paints as the shape it derives from."""


LINE = {"fill": "red", "width": "3.0"}
TEXT = {"fill": "black", "width": "0", "backdrop outline": "", "backdrop fill": "yellow", "backdrop width": "1.0"}


# Each setter sets the options the item has and no other: a line's colour is its fill and it has
# no inside; a text's colour is its fill, it has no outline, and its width is a wrap length.
@pytest.mark.parametrize("make, operation, changed", [
    pytest.param(lambda ov: ov.add_line(10, 10, 50, 50), lambda s: s.set_color("cyan"), {"fill": "cyan"},
                 id="line-set_color"),
    pytest.param(lambda ov: ov.add_line(10, 10, 50, 50), lambda s: s.set_outline_color("blue"), {"fill": "blue"},
                 id="line-set_outline_color"),
    pytest.param(lambda ov: ov.add_line(10, 10, 50, 50), lambda s: s.set_fill_color("green"), {},
                 id="line-set_fill_color"),
    pytest.param(lambda ov: ov.add_line(10, 10, 50, 50), lambda s: s.set_width(9), {"width": "9.0"},
                 id="line-set_width"),
    pytest.param(lambda ov: Pointer(ov, ov.add_line(10, 10, 50, 50)._id), lambda s: s.set_color("cyan"),
                 {"fill": "cyan"}, id="line-subclass-set_color"),
    pytest.param(lambda ov: ov.add_text(10, 10, "label"), lambda s: s.set_color("cyan"), {"fill": "cyan"},
                 id="text-set_color"),
    pytest.param(lambda ov: ov.add_text(10, 10, "label"), lambda s: s.set_outline_color("blue"), {},
                 id="text-set_outline_color"),
    pytest.param(lambda ov: ov.add_text(10, 10, "label"), lambda s: s.set_fill_color("green"), {"fill": "green"},
                 id="text-set_fill_color"),
    pytest.param(lambda ov: ov.add_text(10, 10, "label"), lambda s: s.set_width(9), {}, id="text-set_width"),
])  # fmt: skip
def test_paint_setters_set_only_options_the_item_has(ov, capsys, make, operation, changed):
    shape = make(ov)
    before = paints(ov, shape)
    assert before == (LINE if isinstance(shape, deskwand.Line) else TEXT)
    assert operation(shape) is None
    settle(ov)
    assert paints(ov, shape) == {**before, **changed}
    assert "Exception in Tkinter callback" not in capsys.readouterr().err


def test_paint_setters_on_a_closed_overlay_raise_even_with_nothing_to_set(ov):
    text = ov.add_text(10, 10, "label")
    ov.close()
    with pytest.raises(RuntimeError, match="Overlay not started"):
        text.set_width(3)


def test_hide_show_and_visible_field(ov):
    rect = ov.add_rect(10, 10, 50, 50)
    rect.hide()
    assert rect._visible is False
    assert item_option(ov, rect._id, "state") == "hidden"
    rect.show()
    assert rect._visible is True
    assert item_option(ov, rect._id, "state") == "normal"


def test_remove_deletes_the_item_and_can_repeat(ov):
    rect = ov.add_rect(10, 10, 50, 50)
    rect.remove()
    rect.remove()
    assert on_gui(ov, lambda: ov._canvas.find_all()) == ()


@pytest.mark.parametrize("make, move, resize, coords", [
    pytest.param(lambda ov: ov.add_rect(0, 0, 1, 1), lambda s: s.move_to(10, 20, 30, 40), None,
                 [10, 20, 30, 40], id="rect-move"),
    pytest.param(lambda ov: ov.add_rect(0, 0, 1, 1), None, lambda s: s.resize(5, 6, 7, 8),
                 [5, 6, 7, 8], id="rect-resize"),
    pytest.param(lambda ov: ov.add_circle(100, 100, 10), lambda s: s.move_to(200, 300), lambda s: s.resize(50),
                 [150, 250, 250, 350], id="circle-move-then-resize"),
    pytest.param(lambda ov: ov.add_point(100, 100, 4), lambda s: s.move_to(20, 30), lambda s: s.resize(10),
                 [10, 20, 30, 40], id="point-move-then-resize"),
    pytest.param(lambda ov: ov.add_line(0, 0, 1, 1), lambda s: s.move_to(10, 20, 30, 40), None,
                 [10, 20, 30, 40], id="line-move"),
    pytest.param(lambda ov: ov.add_line(0, 0, 1, 1), None, lambda s: s.resize(5, 6, 7, 8),
                 [5, 6, 7, 8], id="line-resize"),
    pytest.param(lambda ov: ov.add_text(0, 0, "label", background=""), lambda s: s.move_to(10, 20.5), None,
                 [10, 20.5], id="text-move"),
])  # fmt: skip
def test_geometry_changes(ov, make, move, resize, coords):
    shape = make(ov)
    for step in (move, resize):
        if step is not None:
            assert step(shape) is None
    settle(ov)
    assert item_coords(ov, shape._id) == coords


def test_resize_and_remove_go_through_attribute_lookup(ov):
    calls = []

    class LoggedRect(deskwand.Rect):
        def move_to(self, *args):
            calls.append(("move_to",) + args)

        def stop_blink(self):
            calls.append(("stop_blink",))

    rect = LoggedRect(ov, ov.add_rect(0, 0, 1, 1)._id)
    rect.resize(1, 2, 3, 4)
    rect.remove()
    assert calls == [("move_to", 1, 2, 3, 4), ("stop_blink",)]


def test_round_shape_fields_change_on_the_callers_thread_even_when_closed(ov):
    circle = ov.add_circle(10, 10, 5)
    ov.close()
    with pytest.raises(RuntimeError):
        circle.resize(8)
    with pytest.raises(RuntimeError):
        circle.show()
    assert (circle._r, circle._visible) == (8, True)


def test_base_geometry_is_not_implemented(ov):
    shape = deskwand._ShapeBase(ov, 1)
    for call in (lambda: shape.move_to(1, 2), lambda: shape.resize(3), lambda: shape.move_to(a=1)):
        with pytest.raises(NotImplementedError) as caught:
            call()
        assert caught.value.args == ()


def test_add_text_places_the_text_through_the_overlays_to_canvas(ov, monkeypatch):
    log = []
    monkeypatch.setattr(ov, "_to_canvas", lambda x, y: log.append((x, y)) or (x + 1000, y))
    text = ov.add_text(5, 6, "label", background="")
    assert log == [(5, 6)] and item_coords(ov, text._id) == [1005, 6]


class LoggingOverlay(deskwand.Overlay):
    """Records every call of the three methods the shapes reach through attribute look-up."""

    def __init__(self, log, **options):
        super().__init__(**options)
        self.log = log

    def _call(self, fn, need_result=False):
        self.log.append(("_call", need_result))
        return super()._call(fn, need_result=need_result)

    def _to_canvas(self, x, y):
        self.log.append(("_to_canvas", x, y))
        return super()._to_canvas(x, y)

    def _rect_coords(self, x1, y1, x2, y2):
        self.log.append(("_rect_coords", x1, y1, x2, y2))
        return super()._rect_coords(x1, y1, x2, y2)


# Overlay's own methods are run without Python dispatch when nothing replaces them; a subclass's
# override or an attribute set on the instance must still be the one called.
@pytest.mark.parametrize("act, expected", [
    pytest.param(lambda ov: ov.add_rect(1, 2, 3, 4), [("_call", True), ("_rect_coords", 1, 2, 3, 4),
                                                      ("_to_canvas", 1, 2), ("_to_canvas", 3, 4)], id="add_rect"),
    pytest.param(lambda ov: ov.add_circle(10, 10, 2), [("_call", True), ("_to_canvas", 8, 8),
                                                        ("_to_canvas", 12, 12)], id="add_circle"),
    pytest.param(lambda ov: deskwand.Rect(ov, 1).move_to(5, 6, 7, 8),
                 [("_call", False), ("_rect_coords", 5, 6, 7, 8), ("_to_canvas", 5, 6), ("_to_canvas", 7, 8)],
                 id="rect-move_to"),
    pytest.param(lambda ov: ov.add_line(1, 2, 3, 4), [("_call", True), ("_rect_coords", 1, 2, 3, 4),
                                                      ("_to_canvas", 1, 2), ("_to_canvas", 3, 4)], id="add_line"),
    pytest.param(lambda ov: deskwand.Text(ov, "no-such-tag", 0, 0).move_to(7, 8),
                 [("_call", False), ("_to_canvas", 7, 8)], id="text-move_to"),
    pytest.param(lambda ov: deskwand.Rect(ov, 1).start_blink(100000), [("_call", False)], id="start_blink"),
    # The flash step posts the stop of any blink before its first tick.
    pytest.param(lambda ov: deskwand.Rect(ov, 1).flash(times=1, interval_sec=100, keep=True),
                 [("_call", False), ("_call", False)], id="flash"),
])  # fmt: skip
@pytest.mark.parametrize("where", ["subclass", "instance"])
def test_overridden_overlay_methods_are_called(display, desk, where, act, expected):
    log = []
    if where == "subclass":
        ov = LoggingOverlay(log)
    else:
        ov = deskwand.Overlay()
        for name in ("_call", "_to_canvas", "_rect_coords"):
            real = getattr(ov, name)
            setattr(
                ov,
                name,
                lambda *a, _n=name, _real=real, **kw: (
                    log.append((_n, kw.get("need_result", False)) if _n == "_call" else (_n, *a)) or _real(*a, **kw)
                ),
            )
    ov.start()
    try:
        act(ov)
        deskwand.Overlay._call(ov, lambda: None, need_result=True)  # settles without logging
        assert log == expected
    finally:
        finish(ov)
