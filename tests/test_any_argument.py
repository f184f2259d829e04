"""Every public callable takes any object for every parameter and fails with the host's error.

The cases are generated from the module itself: each function, constructor and method of
deskwand, of its Windows modules and of `simulated` is called with None, a float, a str, a
huge int and an object without methods in every parameter at once (the binding checks every
argument before the body runs, so one call covers all parameters), and each method once more
unbound with that value as `self`. No binding-layer wording may reach the caller, and the
module's own operations leave nothing held or open on the simulated desktop.
"""

import inspect
import re
import sys

import pytest

import deskwand
from deskwand import simulated
from sample_instances import sample_instances

BINDING_WORDS = ("incompatible function arguments", "Invoked with types", "nanobind")

BAD = {"none": None, "float": 1.5, "str": "text", "huge-int": 2**70, "bare-object": object()}

SUBMODULES = {
    "win32gui": deskwand.win32gui,
    "win32api": deskwand.win32api,
    "win32ui": deskwand.win32ui,
    "user32": deskwand.user32,
    "kernel32": sys.modules["deskwand.kernel32"],
    "msvcrt": sys.modules["deskwand.msvcrt"],
    "simulated": simulated,
}


def _is_public_callable(value):
    return callable(value) and isinstance(getattr(value, "__deskwand_signature__", None), str)


def _surface():
    """(owner name, attribute name, is a class member) for every public callable."""
    found = []
    for owner_name, owner in [("deskwand", deskwand), *SUBMODULES.items()]:
        for name, value in vars(owner).items():
            if _is_public_callable(value):
                found.append((owner_name, name, None))
            elif (
                isinstance(value, type)
                and value.__module__.startswith("deskwand")
                and owner_name in ("deskwand", "win32ui")
                and value is not deskwand.error
            ):
                found.append((owner_name, name, "__init__"))
                for member, entry in vars(value).items():
                    target = entry.__func__ if isinstance(entry, classmethod) else entry
                    if isinstance(entry, property):
                        target = entry.fget
                    if member != "__init__" and _is_public_callable(target):
                        found.append((owner_name, name, member))
    return found


SURFACE = _surface()


def _arguments(function, bad, skip_first):
    """Positional and keyword arguments giving `bad` to every parameter of `function`."""
    args, kwargs = [], {}
    params = list(inspect.signature(function).parameters.values())
    for param in params[1 if skip_first else 0 :]:
        if param.kind in (param.POSITIONAL_ONLY, param.POSITIONAL_OR_KEYWORD, param.VAR_POSITIONAL):
            args.append(bad)
        elif param.kind == param.KEYWORD_ONLY:
            kwargs[param.name] = bad
    return args, kwargs


@pytest.fixture(scope="module")
def instances(display):
    """One working instance of each class, over a started overlay and a simulated window."""
    simulated.reset()
    hwnd = simulated.create_window()
    overlay = deskwand.Overlay(dpi_aware=False).start()
    rect = overlay.add_rect(10, 10, 50, 50)._id
    items = {
        "_ShapeBase": rect,
        "Rect": rect,
        "Circle": overlay.add_circle(100, 100, 20)._id,
        "Point": overlay.add_point(200, 200)._id,
        "Line": overlay.add_line(10, 10, 50, 50)._id,
        "Text": overlay.add_text(300, 300, "label")._id,
    }
    made = sample_instances(deskwand, overlay, hwnd, items)
    made["Element"] = deskwand.Win32(hwnd).element()  # needs a window, which the generator's samples lack
    yield made, hwnd
    overlay.close()
    overlay._thread.join(10)


def _win32ui_instances():
    dc = deskwand.win32ui.CreateDCFromHandle(deskwand.win32gui.GetWindowDC(simulated.create_window()))
    return {"PyCDC": dc, "PyCBitmap": deskwand.win32ui.CreateBitmap()}


def _resources():
    return {
        "keys down": simulated.keys_down(),
        "device contexts": simulated.live_dcs(),
        "bitmaps": simulated.live_bitmaps(),
        "memory blocks": simulated.live_memory_blocks(),
        "clipboard left open": len(simulated.calls("OpenClipboard")) - len(simulated.calls("CloseClipboard")),
    }


def _ways(owner, name, member):
    """Bound (with every parameter bad) and unbound (`self` bad); a method that takes nothing but
    `self` is only called unbound, as bound it has no argument to give (and would close the
    overlay or run its GUI loop here)."""
    if member in (None, "__init__"):
        return [True]
    cls = getattr(deskwand if owner == "deskwand" else SUBMODULES[owner], name)
    entry = vars(cls)[member]
    raw = entry.fget if isinstance(entry, property) else getattr(entry, "__func__", entry)
    takes_arguments = len(inspect.signature(raw).parameters) > 1
    return [True, False] if takes_arguments else [False]


CASES = [
    pytest.param(
        owner,
        name,
        member,
        bound,
        bad,
        id=f"{owner}.{name}{'.' + member if member else ''}{'' if bound else '-unbound'}-{bad_id}",
    )
    for owner, name, member in SURFACE
    for bound in _ways(owner, name, member)
    for bad_id, bad in BAD.items()
]


@pytest.mark.tk
@pytest.mark.parametrize("owner, name, member, bound, bad", CASES)
def test_any_argument_fails_with_the_hosts_error(instances, sleeps, capsys, owner, name, member, bound, bad):
    made, hwnd = instances
    module = deskwand if owner == "deskwand" else SUBMODULES[owner]
    if owner == "win32ui" and member is not None:
        made = {**made, **_win32ui_instances()}
    simulated.clear_events()
    before = _resources()

    target = getattr(module, name)
    if member is None:
        function, args, kwargs = target, *_arguments(target, bad, skip_first=False)
    elif member == "__init__":
        function = target
        args, kwargs = (
            _arguments(vars(target)["__init__"], bad, skip_first=True) if "__init__" in vars(target) else ([bad], {})
        )
    else:
        entry = vars(target)[member]
        raw = entry.fget if isinstance(entry, property) else getattr(entry, "__func__", entry)
        args, kwargs = _arguments(raw, bad, skip_first=True)
        if isinstance(entry, classmethod):
            function = getattr(target, member) if bound else raw
            args = args if bound else [bad, *args]
        elif isinstance(entry, property):
            function, args = (lambda self: raw(self)), [made[name] if bound else bad]
        else:
            function = getattr(made[name], member) if bound else raw
            args = args if bound else [bad, *args]

    try:
        function(*args, **kwargs)
    except Exception as error:  # any host error is right; only its wording is checked
        text = f"{type(error).__name__}: {error}"
    else:
        text = ""
    # A shape step posted by the call fails on the GUI thread, which reports it on standard
    # error: wait for it here, or the report lands in a later test or after the capture closed.
    if made["Overlay"]._running:
        made["Overlay"]._call(lambda: None, need_result=True)
    for words in BINDING_WORDS:
        assert words not in text
    assert "incompatible function arguments" not in capsys.readouterr().err

    if owner == "deskwand":
        assert _resources() == before
    simulated.hold_clipboard(False)
    if owner != "deskwand":
        # The raw Windows calls hand out what they were asked for; the next case starts clean.
        simulated.reset()
        made["Win32"].hwnd = simulated.create_window()


def _host_error(function, *args):
    """The error the host itself raises for these arguments (its wording varies by version)."""
    try:
        function(*args)
    except Exception as error:
        return error
    raise AssertionError("the host accepted the arguments")


@pytest.mark.parametrize("call, error, message", [
    pytest.param(lambda w: w.send_keys_shortcut(None), TypeError, str(_host_error(re.findall, r"\{(.*?)\}", None)),
                 id="shortcut-none"),
    pytest.param(lambda w: w.send_keys_shortcut(b"{A}"), TypeError, str(_host_error(re.findall, r"\{(.*?)\}", b"")),
                 id="shortcut-bytes"),
    pytest.param(lambda w: w.input(None), TypeError, "'NoneType' object is not iterable", id="input-none"),
    pytest.param(lambda w: deskwand.SetClipboardText(None), TypeError, "object of type 'NoneType' has no len()",
                 id="clipboard-none"),
    pytest.param(lambda w: deskwand.win32api.MAKELONG(1.5, 2), TypeError, "integer argument expected, got float",
                 id="makelong-float"),
    pytest.param(lambda w: deskwand.win32api.MAKELONG(2 ** 40 + 50, 25), OverflowError,
                 "signed integer is greater than maximum", id="makelong-huge"),
    pytest.param(lambda w: w.scroll_wheel((0, 0, 100, 50), 2 ** 31), OverflowError,
                 "signed integer is greater than maximum", id="wheel-delta-huge"),
    pytest.param(lambda w: deskwand.win32api.keybd_event(256, 0), OverflowError,
                 "unsigned byte integer is greater than maximum", id="keybd-byte"),
    pytest.param(lambda w: deskwand.user32.GetSystemMetrics(1.5), deskwand.ctypes.ArgumentError,
                 "argument 1: TypeError: Don't know how to convert parameter 1", id="ctypes-float"),
    pytest.param(lambda w: deskwand.user32.GetSystemMetrics(2 ** 32), deskwand.ctypes.ArgumentError,
                 "argument 1: OverflowError: int too long to convert", id="ctypes-huge"),
    pytest.param(lambda w: deskwand.win32ui.PyCDC.GetSafeHdc(None), TypeError,
                 "descriptor 'GetSafeHdc' for 'PyCDC' objects doesn't apply to a 'NoneType' object",
                 id="method-of-a-stranger"),
    pytest.param(lambda w: deskwand.win32api.SendMessage(w.hwnd, 0, 2 ** 64), OverflowError, "int too big to convert",
                 id="message-parameter-huge"),
])  # fmt: skip
def test_the_hosts_own_wording(desk, call, error, message):
    win = deskwand.Win32(desk.create_window())
    with pytest.raises(error) as raised:
        call(win)
    assert str(raised.value) == message


def test_bad_delay_fails_after_the_first_character_is_sent(desk, sleeps):
    hwnd = desk.create_window()
    with pytest.raises(TypeError, match="'<=' not supported"):
        deskwand.Win32(hwnd).input("\nab", delay=None)
    # The line break was typed as Enter and "a" sent before the pause met the bad delay.
    assert desk.window_text(hwnd) == "\r\na"
    assert desk.keys_down() == []


def test_the_surface_is_walked():
    # Guards the generator itself: a change that hid whole groups would make the walk vacuous.
    owners = {owner for owner, _, _ in SURFACE}
    assert owners == {"deskwand", *SUBMODULES}
    walked = {(owner, name, member) for owner, name, member in SURFACE}
    for probe in [
        ("deskwand", "SetClipboardText", None),
        ("deskwand", "Win32", "input"),
        ("deskwand", "_OverlaySingleton", "get"),
        ("win32api", "MAKELONG", None),
        ("win32ui", "PyCBitmap", "GetBitmapBits"),
        ("simulated", "fail_next", None),
        ("kernel32", "GlobalAlloc", None),
        ("deskwand", "Win32", "_overlay"),
    ]:
        assert probe in walked
