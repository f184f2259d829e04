"""Finding a picture: scores and positions against OpenCV's TM_CCOEFF_NORMED, masks, tolerance,
scales, regions, the not-found error and waiting, on simulated windows' own pixels."""

import io
from pathlib import Path

import pytest
from PIL import Image

import deskwand
from deskwand import Win32

np = pytest.importorskip("numpy", reason="numpy (the test extra) makes the haystacks")


@pytest.fixture
def cv2():
    """OpenCV, the reference for the scores: a test-only dependency (the test extra); the
    comparisons skip where it is not installed (the Windows CPython under Wine has none)."""
    return pytest.importorskip("cv2", reason="opencv-python-headless (the test extra) gives the reference scores")


ORIGIN = (100, 50)  # the haystack window's top-left corner on the screen


def show(desk, pixels, origin=ORIGIN):
    """A simulated window at `origin` whose own picture is the RGB (or gray) array `pixels`."""
    if pixels.ndim == 2:
        pixels = np.repeat(pixels[..., None], 3, axis=2)
    h, w = pixels.shape[:2]
    hwnd = desk.create_window(rect=(origin[0], origin[1], origin[0] + w, origin[1] + h))
    bgrx = np.concatenate([pixels[..., ::-1], np.zeros((h, w, 1), np.uint8)], axis=2)
    desk.set_pixels(hwnd, bgrx.tobytes())
    return hwnd


def expected(cv2, haystack, needle, confidence, mask=None):
    """OpenCV's scores, with the best-first, non-overlapping choice among those reaching the bar."""
    scores = cv2.matchTemplate(haystack, needle, cv2.TM_CCOEFF_NORMED, mask=mask)
    h, w = needle.shape[:2]
    ys, xs = np.nonzero(scores >= confidence)
    order = sorted(zip(ys, xs), key=lambda p: (-scores[p], p[0], p[1]))
    kept = []
    for y, x in order:
        if all(abs(x - kx) >= w or abs(y - ky) >= h for ky, kx in kept):
            kept.append((y, x))
    return scores, [(int(x), int(y)) for y, x in kept]


def noise(rng, shape):
    return rng.integers(0, 256, shape, dtype=np.uint8)


def gradient(rng, shape):
    h, w = shape[:2]
    y, x = np.mgrid[0:h, 0:w]
    base = 128 + 60 * np.sin(x / 23.0) * np.cos(y / 17.0) + 40 * np.sin((x + 2 * y) / 41.0)
    planes = [base + 10 * k for k in range(shape[2])] if len(shape) == 3 else [base]
    out = np.stack(planes, axis=-1) if len(shape) == 3 else base
    return np.clip(out + rng.normal(0, 2, out.shape), 0, 255).astype(np.uint8)


def tiles(rng, shape):
    """A 24 x 24 tile repeated, with a little noise so each copy scores a little differently."""
    tile = noise(rng, (24, 24) + tuple(shape[2:]))
    reps = (shape[0] // 24 + 1, shape[1] // 24 + 1) + (1,) * (len(shape) - 2)
    out = np.tile(tile, reps)[: shape[0], : shape[1]].astype(np.int16)
    return np.clip(out + rng.integers(-6, 7, out.shape), 0, 255).astype(np.uint8)


def text(rng, shape):
    """A light page of dark marks in lines, like words: many windows alike, none the same."""
    page = np.full(shape, 235, np.uint8)
    for top in range(4, shape[0] - 12, 14):
        x = 3
        while x < shape[1] - 8:
            for c in range(x, min(x + int(rng.integers(3, 8)) * 5, shape[1] - 4), 5):
                page[top : top + int(rng.integers(5, 10)), c : c + 3] = rng.integers(0, 60)
            x += 45
    return page


# (haystack maker, needle box (x, y, w, h) cut from it, confidence)
CASES = {
    "noise-middle": (noise, (130, 70, 40, 30), 0.6),
    "noise-top-left-corner": (noise, (0, 0, 33, 33), 0.6),
    "noise-bottom-right-corner": (noise, (320 - 48, 240 - 20, 48, 20), 0.6),
    "noise-small-needle": (noise, (201, 93, 9, 7), 0.8),
    "noise-wide-needle": (noise, (10, 150, 200, 60), 0.5),
    "gradient": (gradient, (57, 101, 64, 64), 0.99),
    "repeated-tiles": (tiles, (30, 30, 24, 24), 0.7),
    "text-lines": (text, (48, 60, 64, 40), 0.75),
}


@pytest.mark.parametrize("channels", [1, 3], ids=["gray", "colour"])
@pytest.mark.parametrize("case", CASES.values(), ids=CASES.keys())
def test_positions_and_scores_agree_with_opencv(desk, cv2, case, channels):
    make, (x, y, w, h), confidence = case
    rng = np.random.default_rng(7)
    shape = (240, 320) if channels == 1 else (240, 320, 3)
    haystack = make(rng, shape)
    needle = haystack[y : y + h, x : x + w].copy()
    scores, positions = expected(cv2, haystack, needle, confidence)
    assert (x, y) in positions

    found = Win32(show(desk, haystack)).find_image(
        Image.fromarray(needle), confidence=confidence, limit=None, grayscale=channels == 1
    )

    # The same positions; their order is by score, in which OpenCV's single precision may swap
    # two scores closer than 1e-6 apart.
    assert sorted((m.rect[0] - ORIGIN[0], m.rect[1] - ORIGIN[1]) for m in found) == sorted(positions)
    assert [m.score for m in found] == sorted((m.score for m in found), reverse=True)
    for m in found:
        mx, my = m.rect[0] - ORIGIN[0], m.rect[1] - ORIGIN[1]
        assert m.rect[2:] == (m.rect[0] + w, m.rect[1] + h)
        assert m.score == pytest.approx(float(scores[my, mx]), abs=1e-4)
        assert m.scale == 1.0


def test_masked_scores_agree_with_opencv(desk, cv2):
    rng = np.random.default_rng(11)
    haystack = noise(rng, (200, 260, 3))
    needle = haystack[60:100, 90:140].copy()
    alpha = np.full(needle.shape[:2], 255, np.uint8)
    alpha[10:30, 15:35] = 0  # a hole: there the haystack is changed, and must not matter
    haystack[70:90, 105:125] = 0
    scores, positions = expected(cv2, haystack, needle, 0.6, mask=(alpha > 0).astype(np.uint8))
    rgba = Image.fromarray(np.dstack([needle, alpha]), "RGBA")

    found = Win32(show(desk, haystack)).find_image(rgba, confidence=0.6)

    assert [(m.rect[0] - ORIGIN[0], m.rect[1] - ORIGIN[1]) for m in found] == positions == [(90, 60)]
    assert found[0].score == pytest.approx(float(scores[60, 90]), abs=1e-4) == pytest.approx(1.0)
    # Without the mask the changed hole spoils the match.
    assert Win32(show(desk, haystack)).find_image(rgba.convert("RGB"), confidence=0.95) == []


def exact_scores(haystack, needle):
    """TM_CCOEFF_NORMED of every position in float64 (OpenCV's single precision is off by up to
    3e-3 on smooth windows, too much to judge weak matches there); the sums are whole numbers,
    exact in float64."""
    hay = haystack.astype(np.float64).reshape(haystack.shape[:2] + (-1,))
    tpl = needle.astype(np.float64).reshape(needle.shape[:2] + (-1,))
    h, w = tpl.shape[:2]
    rows, cols = hay.shape[0] - h + 1, hay.shape[1] - w + 1
    tpl = tpl - tpl.mean(axis=(0, 1))
    products = np.zeros((rows, cols))
    for dy in range(h):
        for dx in range(w):
            products += hay[dy : dy + rows, dx : dx + cols] @ tpl[dy, dx]

    def window_sums(a):
        c = np.pad(a.cumsum(0).cumsum(1), ((1, 0), (1, 0), (0, 0)))
        return c[h:, w:] - c[:-h, w:] - c[h:, :-w] + c[:-h, :-w]

    sums = window_sums(hay)
    spread = window_sums(hay**2).sum(axis=2) - (sums**2).sum(axis=2) / (h * w)
    with np.errstate(invalid="ignore", divide="ignore"):
        return np.where(spread > 1e-9, products / np.sqrt(spread * (tpl**2).sum()), 0.0)


@pytest.mark.parametrize("confidence", [0.75, 0.85])
@pytest.mark.parametrize("grayscale", [True, False], ids=["gray", "colour"])
def test_weak_matches_on_a_desktop_picture_are_not_passed_over(grayscale, confidence):
    """A corner of a desktop (title bars, flat and smooth areas, text-like marks): every position
    whose exact score reaches the bar lies under a match, and every match has its exact score.
    Blocks tested only every second offset once passed over some of these weak matches."""
    with Image.open(Path(__file__).parent / "data" / "desktop_corner.png") as saved:
        picture = saved.convert("L" if grayscale else "RGB")
    needle = picture.crop((207, 2, 274, 43))
    exact = exact_scores(np.asarray(picture), np.asarray(needle))

    found = deskwand.locate_image(needle, picture, confidence=confidence, grayscale=grayscale)

    assert [m.score for m in found] == pytest.approx([exact[m.rect[1], m.rect[0]] for m in found], abs=1e-9)
    covered = np.zeros(exact.shape, bool)
    for m in found:
        covered[max(0, m.rect[1] - 40) : m.rect[1] + 41, max(0, m.rect[0] - 66) : m.rect[0] + 67] = True
    assert not np.argwhere((exact >= confidence) & ~covered).tolist()
    assert len(found) > 1


def test_a_large_haystack_is_searched_whole(desk):
    """A full-screen haystack (the work is spread over threads): both copies, nothing else."""
    rng = np.random.default_rng(5)
    haystack = gradient(rng, (1080, 1920, 3))
    needle = noise(rng, (50, 80, 3))
    haystack[10:60, 1830:1910] = needle
    haystack[1020:1070, 3:83] = needle
    found = Win32(show(desk, haystack, origin=(0, 0))).find_image(Image.fromarray(needle), limit=None)
    assert [m.rect for m in found] == [(1830, 10, 1910, 60), (3, 1020, 83, 1070)]


def test_a_flat_needle_matches_only_its_own_colour(desk):
    """One colour has no correlation (OpenCV scores it 1 everywhere): it matches where every
    pixel has that very colour."""
    haystack = np.full((60, 80, 3), 90, np.uint8)
    haystack[20:30, 40:55] = (10, 200, 30)
    haystack[50:55, 0:6] = (10, 200, 31)
    needle = Image.new("RGB", (5, 4), (10, 200, 30))
    found = Win32(show(desk, haystack)).find_image(needle, limit=None)
    assert len(found) == 6  # 15 x 10 of the colour holds 3 x 2 needles side by side
    assert all(m.score == 1.0 for m in found)
    assert found[0].rect == (ORIGIN[0] + 40, ORIGIN[1] + 20, ORIGIN[0] + 45, ORIGIN[1] + 24)


@pytest.fixture
def scene(desk):
    """A window with a picture in it, and the picture."""
    rng = np.random.default_rng(3)
    haystack = gradient(rng, (150, 200, 3))
    picture = noise(rng, (20, 30, 3))
    haystack[40:60, 120:150] = picture
    return show(desk, haystack), haystack, picture


def _png(array):
    out = io.BytesIO()
    Image.fromarray(array).save(out, "PNG")
    return out.getvalue()


@pytest.mark.parametrize(
    "given",
    [
        lambda a, tmp: Image.fromarray(a),
        lambda a, tmp: _png(a),
        lambda a, tmp: bytearray(_png(a)),
        lambda a, tmp: (tmp / "n.png").write_bytes(_png(a)) and str(tmp / "n.png"),
        lambda a, tmp: (tmp / "n.png").write_bytes(_png(a)) and tmp / "n.png",
    ],
    ids=["pil", "bytes", "bytearray", "str-path", "pathlike"],
)
def test_the_picture_may_be_an_image_bytes_or_a_path(scene, given, tmp_path):
    hwnd, _, picture = scene
    match = Win32(hwnd).find_image_one(given(picture, tmp_path))
    assert match.rect == (ORIGIN[0] + 120, ORIGIN[1] + 40, ORIGIN[0] + 150, ORIGIN[1] + 60)
    assert match.score == pytest.approx(1.0)


def test_a_covered_window_is_searched_in_its_own_picture_but_not_on_the_screen(desk, scene):
    hwnd, _, picture = scene
    desk.create_window(rect=(0, 0, 400, 300), color=(5, 5, 5))  # in front of it
    needle = Image.fromarray(picture)
    assert len(Win32(hwnd).find_image(needle)) == 1
    assert deskwand.find_image(needle) == []
    # Uncovered, the screen shows it at the same place.
    desk.destroy_window(desk.z_order()[0])
    assert [m.rect for m in deskwand.find_image(needle)] == [m.rect for m in Win32(hwnd).find_image(needle)]


def test_the_match_clicks_at_its_centre(desk, scene):
    hwnd, _, picture = scene
    match = Win32(hwnd).find_image_one(Image.fromarray(picture))
    Win32(hwnd).click_by_bbox(match.rect)
    # The picture's centre on the screen, less the window's client origin (8, 31 inside it).
    cx, cy = ORIGIN[0] + 135 - (ORIGIN[0] + 8), ORIGIN[1] + 50 - (ORIGIN[1] + 31)
    down = [m for m in desk.messages_taken(hwnd) if m[0] == 0x0201]
    assert down and down[0][2] == (cy << 16) | cx


def test_a_region_limits_the_search_and_keeps_screen_coordinates(scene):
    hwnd, _, picture = scene
    needle = Image.fromarray(picture)
    inside = (ORIGIN[0] + 110, ORIGIN[1] + 30, ORIGIN[0] + 160, ORIGIN[1] + 70)
    assert [m.rect for m in Win32(hwnd).find_image(needle, region=inside)] == [
        (ORIGIN[0] + 120, ORIGIN[1] + 40, ORIGIN[0] + 150, ORIGIN[1] + 60)
    ]
    cut = (ORIGIN[0] + 125, ORIGIN[1] + 30, ORIGIN[0] + 160, ORIGIN[1] + 70)  # cuts the picture
    assert Win32(hwnd).find_image(needle, region=cut) == []
    assert Win32(hwnd).find_image(needle, region=(0, 0, 10, 10)) == []  # outside the window


def test_transparent_colour_and_alpha_leave_pixels_out(scene):
    hwnd, haystack, picture = scene
    framed = np.full((30, 40, 3), (255, 0, 255), np.uint8)  # a magenta frame around the picture
    framed[5:25, 5:35] = picture
    assert Win32(hwnd).find_image(Image.fromarray(framed)) == []
    match = Win32(hwnd).find_image_one(Image.fromarray(framed), transparent=(255, 0, 255))
    assert match.rect == (ORIGIN[0] + 115, ORIGIN[1] + 35, ORIGIN[0] + 155, ORIGIN[1] + 65)
    alpha = np.zeros((30, 40), np.uint8)
    alpha[5:25, 5:35] = 255
    assert Win32(hwnd).find_image_one(Image.fromarray(np.dstack([framed, alpha]), "RGBA")).rect == match.rect


def test_exact_mode_and_per_channel_variation(scene):
    hwnd, _, picture = scene
    win = Win32(hwnd)
    off = picture.astype(np.int16)
    off[..., 1] = np.clip(off[..., 1] + 3, 0, 255)
    off[0, 0, 1] = picture[0, 0, 1] - 3 if picture[0, 0, 1] >= 3 else picture[0, 0, 1] + 3
    shifted = Image.fromarray(off.astype(np.uint8))
    assert win.find_image(shifted, confidence=1.0) == []
    assert win.find_image(shifted, variation=2) == []
    match = win.find_image_one(shifted, variation=3)
    assert match.score == pytest.approx(1 - 3 / 255)
    assert win.find_image_one(Image.fromarray(picture), confidence=1.0).score == 1.0


def test_scales_find_a_picture_shown_larger(desk):
    rng = np.random.default_rng(9)
    haystack = gradient(rng, (200, 260, 3))
    picture = gradient(rng, (24, 32, 3))[::-1].copy()
    picture[8:16, 8:24] = 255 - picture[8:16, 8:24]
    big = np.asarray(Image.fromarray(picture).resize((64, 48), Image.BILINEAR))
    haystack[100:148, 30:94] = big
    win = Win32(show(desk, haystack))
    assert win.find_image(Image.fromarray(picture)) == []
    match = win.find_image_one(Image.fromarray(picture), scales=(1.0, 2.0), confidence=0.9)
    assert (match.scale, match.rect) == (2.0, (ORIGIN[0] + 30, ORIGIN[1] + 100, ORIGIN[0] + 94, ORIGIN[1] + 148))


def test_matches_come_best_first_apart_and_up_to_the_limit(desk):
    rng = np.random.default_rng(4)
    haystack = tiles(rng, (96, 240, 3))
    tile = Image.fromarray(haystack[24:48, 48:72].copy())
    win = Win32(show(desk, haystack))
    found = win.find_image(tile, confidence=0.8, limit=None)
    assert len(found) == 4 * 10
    assert [m.score for m in found] == sorted((m.score for m in found), reverse=True)
    rects = [m.rect for m in found]
    assert all(
        a[2] <= b[0] or b[2] <= a[0] or a[3] <= b[1] or b[3] <= a[1]
        for i, a in enumerate(rects)
        for b in rects[i + 1 :]
    )
    assert [m.rect for m in win.find_image(tile, confidence=0.8, limit=3)] == rects[:3]


def test_not_found_and_waiting(scene, desk, sleeps):
    hwnd, haystack, picture = scene
    absent = Image.fromarray(255 - picture)
    with pytest.raises(
        deskwand.ImageNotFoundError,
        match=r"no match for the 30x20 image with confidence >= 0\.95 "
        r"in window 0x[0-9A-F]+$",
    ) as raised:
        Win32(hwnd).find_image_one(absent)
    assert isinstance(raised.value, LookupError)
    with pytest.raises(deskwand.ImageNotFoundError, match=r"on the screen within 0\.5 s$"):
        deskwand.wait_image(absent, timeout=0.5)
    # Time passes by the clock or the recorded pauses: never more pauses than the timeout, none
    # longer than the 0.1 s between searches (a slow machine may need no pause at all).
    assert all(0 < s <= 0.1 for s in sleeps) and sum(sleeps) <= 0.5 + 1e-9

    # Shown while waiting: the wait ends with it.
    def paint_later(seconds):
        shown = haystack.copy()
        shown[0:20, 0:30] = 255 - picture
        bgrx = np.concatenate([shown[..., ::-1], np.zeros(shown.shape[:2] + (1,), np.uint8)], axis=2)
        desk.set_pixels(hwnd, bgrx.tobytes())

    deskwand.time.sleep = paint_later
    assert Win32(hwnd).wait_image(absent, timeout=5).rect[:2] == ORIGIN


@pytest.mark.parametrize(
    "kwargs, error, message",
    [
        ({"confidence": 0}, ValueError, "confidence must be above 0 and at most 1"),
        ({"confidence": 1.5}, ValueError, "confidence must be above 0"),
        ({"limit": 0}, ValueError, "limit must be from 1"),
        ({"variation": 256}, ValueError, "variation must be from 0 to 255"),
        ({"variation": 1.5}, TypeError, "variation must be an int"),
        ({"scales": ()}, ValueError, "scales must hold at least one scale"),
        ({"scales": (1.0, -2)}, ValueError, "scales must be positive"),
        ({"region": (10, 10, 5, 20)}, ValueError, "region must have right > left"),
        ({"region": (1, 2, 3)}, ValueError, "region must have 4 items"),
        ({"transparent": (1, 2)}, ValueError, "transparent must be an"),
        ({"image": 42}, TypeError, "image must be a PIL image, a path or the bytes"),
        ({"image": Image.new("RGBA", (3, 3))}, ValueError, "every pixel of the image is transparent"),
    ],
    ids=[
        "confidence-0",
        "confidence-above-1",
        "limit-0",
        "variation-256",
        "variation-float",
        "no-scales",
        "negative-scale",
        "empty-region",
        "short-region",
        "short-colour",
        "image-int",
        "all-transparent",
    ],
)
def test_bad_arguments_raise_before_anything_is_captured(desk, scene, kwargs, error, message):
    hwnd, _, picture = scene
    kwargs = {"image": Image.fromarray(picture), **kwargs}
    with pytest.raises(error, match=message):
        Win32(hwnd).find_image(kwargs.pop("image"), **kwargs)
    assert desk.calls("PrintWindow") == []


def test_a_missing_file_raises_the_hosts_error(scene, tmp_path):
    with pytest.raises(FileNotFoundError):
        Win32(scene[0]).find_image(tmp_path / "none.png")


def test_grab_screen_composes_the_shown_windows(desk):
    back = desk.create_window(rect=(0, 0, 100, 100), color=(10, 20, 30))
    desk.create_window(rect=(50, 50, 150, 150), color=(200, 100, 0))
    hidden = desk.create_window(rect=(0, 0, 40, 40), color=(1, 1, 1), show="hidden")
    shot = deskwand.grab_screen((0, 0, 200, 200))
    assert shot.size == (200, 200)
    assert [shot.getpixel(p) for p in [(10, 10), (60, 60), (120, 120), (180, 180)]] == [
        (10, 20, 30),
        (200, 100, 0),
        (200, 100, 0),
        (0, 0, 0),
    ]
    assert back and hidden
    assert deskwand.grab_screen().size == (1920, 1080)


def test_locate_image_searches_a_picture_in_its_own_pixels(scene):
    _, haystack, picture = scene
    shot = Image.fromarray(haystack)
    assert [m.rect for m in deskwand.locate_image(Image.fromarray(picture), shot)] == [(120, 40, 150, 60)]
    assert [m.rect for m in deskwand.locate_image(Image.fromarray(picture), shot, region=(100, 30, 200, 150))] == [
        (120, 40, 150, 60)
    ]
    assert deskwand.locate_image(Image.fromarray(picture), shot, region=(0, 0, 100, 100)) == []
    with pytest.raises(TypeError, match="haystack must be a PIL image, not 'ndarray'"):
        deskwand.locate_image(Image.fromarray(picture), haystack)


def saved(path):
    with Image.open(path) as im:
        return np.asarray(im.convert("RGB"))


def test_the_spy_grabs_a_window_and_the_screen_and_the_line_finds_it(desk, scene, tmp_path, capsys):
    hwnd, haystack, picture = scene
    out = tmp_path / "cut.png"
    box = f"{ORIGIN[0] + 120},{ORIGIN[1] + 40},{ORIGIN[0] + 150},{ORIGIN[1] + 60}"
    assert deskwand.main(["grab", hex(hwnd), "--rect", box, str(out)]) == 0
    assert (saved(out) == picture).all()
    said, line = capsys.readouterr().out.splitlines()
    assert said == f"saved 30x20 pixels to {str(out)!r}"
    match = eval(line, {"deskwand": deskwand})
    assert match.rect == (ORIGIN[0] + 120, ORIGIN[1] + 40, ORIGIN[0] + 150, ORIGIN[1] + 60)

    assert deskwand.main(["grab", "--screen", str(tmp_path / "screen.png")]) == 0
    assert saved(tmp_path / "screen.png").shape == (1080, 1920, 3)
    assert deskwand.main(["grab", str(hwnd), str(tmp_path / "whole.png")]) == 0
    assert (saved(tmp_path / "whole.png") == haystack).all()


@pytest.mark.parametrize(
    "args, code, message",
    [
        (["grab"], 2, "give HWND (or --screen) and OUT"),
        (["grab", "0x10", "--rect", "1,2,3", "a.png"], 2, "--rect needs four whole numbers"),
        (["grab", "--screen", "--rect", "5,5,1,9", "a.png"], 2, "R > L"),
        (["grab", "--bogus", "a.png"], 2, "unknown option '--bogus'"),
        (["grab", "window", "a.png"], 2, "HWND must be a window handle"),
        (["grab", "0x7777", "a.png"], 1, "no window 0x7777"),
        (["grab", "--screen", "a.nosuchformat"], 2, "cannot save 'a.nosuchformat': unknown file extension"),
    ],
    ids=["nothing", "short-rect", "empty-rect", "unknown-option", "bad-handle", "gone-window", "unknown-format"],
)
def test_the_spy_grab_refuses_a_wrong_command_line(desk, tmp_path, capsys, monkeypatch, args, code, message):
    monkeypatch.chdir(tmp_path)
    assert deskwand.main(args) == code
    assert message in capsys.readouterr().err
    assert not list(tmp_path.iterdir())  # nothing saved


def test_the_screen_spans_every_monitor_in_screen_coordinates(desk):
    """A monitor left of the primary: the screen's picture starts at a negative x, and so do the rects."""
    desk.set_monitors([(0, 0, 1920, 1080), (-1280, 0, 1280, 1024)])
    rng = np.random.default_rng(2)
    picture = noise(rng, (24, 40, 3))
    hwnd = show(desk, picture, origin=(-600, 300))
    assert deskwand.grab_screen().size == (3200, 1080)
    match = deskwand.find_image_one(Image.fromarray(picture))
    assert match.rect == (-600, 300, -560, 324) == Win32(hwnd).find_image_one(Image.fromarray(picture)).rect
