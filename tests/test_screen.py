"""The screen rectangle and the DPI switch, read through the module's user32 from the simulated desktop."""

import pytest

import deskwand

LEFT_OF_PRIMARY = [(0, 0, 1920, 1080), (-1280, 0, 1280, 1024)]


@pytest.mark.parametrize(
    "monitors, use_virtual, expected",
    [
        pytest.param(None, False, (0, 0, 1920, 1080), id="primary"),
        pytest.param(None, True, (0, 0, 1920, 1080), id="one-monitor-virtual-is-primary"),
        pytest.param(LEFT_OF_PRIMARY, False, (0, 0, 1920, 1080), id="primary-starts-at-origin"),
        pytest.param(LEFT_OF_PRIMARY, True, (-1280, 0, 3200, 1080), id="second-left-negative-x"),
        pytest.param([(0, 0, 1600, 900), (0, -1200, 1920, 1200)], True, (0, -1200, 1920, 2100), id="second-above"),
        pytest.param(LEFT_OF_PRIMARY, 0, (0, 0, 1920, 1080), id="zero-is-false"),
        pytest.param(LEFT_OF_PRIMARY, "", (0, 0, 1920, 1080), id="empty-string-is-false"),
        pytest.param(LEFT_OF_PRIMARY, "no", (-1280, 0, 3200, 1080), id="non-empty-string-is-true"),
        pytest.param(LEFT_OF_PRIMARY, [0], (-1280, 0, 3200, 1080), id="non-empty-list-is-true"),
    ],
)
def test_get_screen_rect(desk, monitors, use_virtual, expected):
    if monitors:
        desk.set_monitors(monitors)
    rect = deskwand._get_screen_rect(use_virtual)
    assert type(rect) is tuple and rect == expected


@pytest.mark.parametrize(
    "use_virtual, indexes",
    [
        pytest.param(True, [76, 77, 78, 79], id="virtual"),
        pytest.param(False, [0, 1], id="primary"),
    ],
)
def test_metrics_are_read_anew_in_order_through_the_module_user32(desk, monkeypatch, use_virtual, indexes):
    asked = []

    class RecordingUser32:
        @staticmethod
        def GetSystemMetrics(index):
            asked.append(index)
            return index

    monkeypatch.setattr(deskwand, "user32", RecordingUser32)
    deskwand._get_screen_rect(use_virtual)
    deskwand._get_screen_rect(use_virtual)
    assert asked == indexes * 2


def test_metric_errors_propagate(desk, monkeypatch):
    def broken(index):
        raise OSError("metrics unavailable")

    monkeypatch.setattr(deskwand.user32, "GetSystemMetrics", broken)
    with pytest.raises(OSError, match="metrics unavailable"):
        deskwand._get_screen_rect(True)


def test_truth_test_errors_propagate(desk):
    class NoTruth:
        def __bool__(self):
            raise ZeroDivisionError

    with pytest.raises(ZeroDivisionError):
        deskwand._get_screen_rect(NoTruth())


def test_set_dpi_aware_returns_none_twice_and_makes_the_process_aware(desk):
    assert not desk.is_dpi_aware()
    assert deskwand._set_dpi_aware() is None
    assert desk.is_dpi_aware()
    assert deskwand._set_dpi_aware() is None
    assert desk.calls("SetProcessDPIAware") == [("SetProcessDPIAware",)] * 2


@pytest.mark.parametrize(
    "error",
    [
        pytest.param(AttributeError("function 'SetProcessDPIAware' not found"), id="missing-function"),
        pytest.param(OSError(5, "denied"), id="os-error"),
    ],
)
def test_set_dpi_aware_ignores_exceptions(desk, monkeypatch, error):
    def failing():
        raise error

    monkeypatch.setattr(deskwand.user32, "SetProcessDPIAware", failing)
    assert deskwand._set_dpi_aware() is None


def test_set_dpi_aware_lets_non_exception_errors_through(desk, monkeypatch):
    def interrupted():
        raise KeyboardInterrupt

    monkeypatch.setattr(deskwand.user32, "SetProcessDPIAware", interrupted)
    with pytest.raises(KeyboardInterrupt):
        deskwand._set_dpi_aware()


def test_injected_dpi_failure_is_silent(desk):
    desk.fail_next("SetProcessDPIAware")
    assert deskwand._set_dpi_aware() is None
    assert not desk.is_dpi_aware()
