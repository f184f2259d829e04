// Finding a picture from Python: find_image, find_image_one, wait_image (screen and Win32), ImageMatch, grab_screen.
#include <algorithm>
#include <array>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nanobind/stl/string.h>

#include "finding/definitions.hpp"
#include "imaging/non_overlapping.hpp"
#include "imaging/template_search.hpp"
#include "platform/python/calls.hpp"
#include "python/class_builder.hpp"
#include "python/host.hpp"
#include "python/raise.hpp"
#include "python/truth.hpp"

namespace deskwand {

namespace finding {

namespace {

using platform::api;

// wait_image searches again after this pause (seconds).
constexpr double wait_poll_seconds = 0.1;
// Alpha below this makes a needle pixel transparent: it does not count.
constexpr int least_opaque_alpha = 128;
// Pillow's resampling filters, by number (stable across Pillow versions).
constexpr int bilinear = 2;

// ImageNotFoundError. It stays null until define_image_finding makes it, and find_image_one and
// wait_image raise it.
PyObject *not_found_type = nullptr;

// repr() of the value as a std::string, for messages.
std::string repr_text(nb::handle value) { return nb::repr(value).c_str(); }
// The value's type name, for "not 'X'" messages.
std::string type_text(nb::handle value) { return nb::type_name(value.type()).c_str(); }

// Takes any object with __index__ except bool, then checks the range low to high inclusive. The
// message shows the caller's value, not the converted one.
long integer_argument(nb::handle value, const char *name, long long low, long long high) {
    if (PyBool_Check(value.ptr()) || !PyIndex_Check(value.ptr()))
        raise(PyExc_TypeError, std::string(name) + " must be an int, not '" + type_text(value) + "'");
    nb::object index = nb::steal(PyNumber_Index(value.ptr()));
    // A failing __index__ propagates its own Python error.
    if (!index.is_valid())
        throw nb::python_error();
    std::optional<long long> v = platform::integer_within(index, low, high);
    if (!v)
        raise(PyExc_ValueError, std::string(name) + " must be from " + std::to_string(low) + " to " +
                                    std::to_string(high) + ", not " + repr_text(value));
    return static_cast<long>(*v);
}

// Collects any iterable into a vector, consuming it once, so a generator works too. str and bytes
// are refused even though they iterate, so "abcd" is not taken as four items.
std::vector<nb::object> items_of(nb::handle value, const char *name, const char *what) {
    if (PyUnicode_Check(value.ptr()) || PyBytes_Check(value.ptr()))
        raise(PyExc_TypeError, std::string(name) + " must be " + what + ", not '" + type_text(value) + "'");
    nb::object iterator = nb::steal(PyObject_GetIter(value.ptr()));
    if (!iterator.is_valid()) {
        // Drops the TypeError that PyObject_GetIter set, so the raised error names the argument
        // instead.
        PyErr_Clear();
        raise(PyExc_TypeError, std::string(name) + " must be " + what + ", not '" + type_text(value) + "'");
    }
    std::vector<nb::object> items;
    for (nb::handle item : nb::handle(iterator))
        items.push_back(nb::borrow(item));
    return items;
}

// A box (left, top, right, bottom) in screen pixels, with some area.
ScreenBox box_argument(nb::handle value, const char *name) {
    // Exactly four integers, each within 32-bit range.
    std::vector<nb::object> items = items_of(value, name, "(left, top, right, bottom)");
    if (items.size() != 4)
        raise(PyExc_ValueError,
              std::string(name) + " must have 4 items (left, top, right, bottom), not " + std::to_string(items.size()));
    ScreenBox box;
    box.left = integer_argument(items[0], name, INT32_MIN, INT32_MAX);
    box.top = integer_argument(items[1], name, INT32_MIN, INT32_MAX);
    box.right = integer_argument(items[2], name, INT32_MIN, INT32_MAX);
    box.bottom = integer_argument(items[3], name, INT32_MIN, INT32_MAX);
    // Needs a positive area: (10, 10, 10, 20) raises because right equals left.
    if (box.right <= box.left || box.bottom <= box.top)
        raise(PyExc_ValueError,
              std::string(name) + " must have right > left and bottom > top, not " + repr_text(value));
    return box;
}

// The overlap of two half-open boxes. Boxes that only touch have none: (0, 0, 10, 10) and (10, 0,
// 20, 10) give left = right = 10, so nullopt.
std::optional<ScreenBox> intersect(const ScreenBox &a, const ScreenBox &b) {
    ScreenBox r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
    if (r.left >= r.right || r.top >= r.bottom)
        return std::nullopt;
    return r;
}

nb::tuple box_tuple(const ScreenBox &b) { return nb::make_tuple(b.left, b.top, b.right, b.bottom); }

// What the caller asked for, checked and converted before anything is captured.
struct Query {
    // Already converted, to "L" when grayscale and to "RGB" otherwise.
    nb::object needle;               // an "RGB" or "L" Pillow image
    // Row-major, one byte per pixel of the needle at its own size; scaled_needles resamples it for
    // each scale.
    std::vector<std::uint8_t> mask;  // one a pixel, 0 where a pixel does not count; empty: all count
    bool grayscale = false;
    imaging::SearchSettings settings;
    std::vector<double> scales;
    // Passed to keep_apart; find_image_one and wait_image force it to 1.
    std::size_t limit = 0;  // 0: every match
    // None means the whole place is searched.
    std::optional<ScreenBox> region;
    // Starts "the WxH image", set by load_needle.
    std::string described;  // for messages
};

// An alpha channel in the mode, or a "transparency" entry in info (as palette images carry), means
// the needle has see-through pixels.
bool has_alpha(nb::handle image) {
    std::string mode = nb::cast<std::string>(image.attr("mode"));
    if (mode == "RGBA" || mode == "LA" || mode == "RGBa" || mode == "La" || mode == "PA")
        return true;
    return nb::cast<bool>(image.attr("info").attr("__contains__")("transparency"));
}

// The needle as a Pillow image: given as one, opened from a path, or decoded from bytes.
// Returns whether this call opened it (and so closes it when done).
std::pair<nb::object, bool> open_needle(nb::handle image) {
    // Pillow's Image module as the module holds it. An Image instance is used as given and is not
    // closed later.
    nb::object image_module = module_attr("Image");
    if (nb::isinstance(image, image_module.attr("Image")))
        return {nb::borrow(image), false};
    nb::object os = module_attr("os");
    // A str or os.PathLike is opened as a file path.
    if (PyUnicode_Check(image.ptr()) || nb::isinstance(image, os.attr("PathLike")))
        return {image_module.attr("open")(image), true};
    if (PyBytes_Check(image.ptr()) || PyByteArray_Check(image.ptr()) || PyMemoryView_Check(image.ptr())) {
        // The buffer is copied into bytes, so BytesIO reads a fixed snapshot of a bytearray or
        // memoryview.
        nb::object data = nb::module_::import_("builtins").attr("bytes")(image);
        return {image_module.attr("open")(nb::module_::import_("io").attr("BytesIO")(data)), true};
    }
    raise(PyExc_TypeError,
          "image must be a PIL image, a path or the bytes of an image file, not '" + type_text(image) + "'");
}

// The transparent colour is checked before the image is opened, so a bad colour raises without
// touching any file.
void load_needle(Query &query, nb::handle image, nb::handle transparent) {
    std::optional<std::array<int, 3>> colour;
    if (!transparent.is_none()) {
        std::vector<nb::object> items = items_of(transparent, "transparent", "an (r, g, b) colour");
        if (items.size() != 3)
            raise(PyExc_ValueError, "transparent must be an (r, g, b) colour, not " + repr_text(transparent));
        colour = std::array<int, 3>{static_cast<int>(integer_argument(items[0], "transparent", 0, 255)),
                                    static_cast<int>(integer_argument(items[1], "transparent", 0, 255)),
                                    static_cast<int>(integer_argument(items[2], "transparent", 0, 255))};
    }
    auto [source, opened] = open_needle(image);
    // The destructor closes an image this call opened on every way out, including the raises
    // below. An error from close is dropped so it cannot replace the error being raised.
    struct Closer {
        nb::object image;
        bool opened;
        ~Closer() {
            if (opened) {
                try {
                    image.attr("close")();
                } catch (nb::python_error &) {
                    // closing a file we only read; nothing is lost
                }
            }
        }
    } closer{source, opened};

    nb::object rgb;
    const int width = nb::cast<int>(source.attr("width")), height = nb::cast<int>(source.attr("height"));
    // A zero-size image cannot be matched, so it is refused before any conversion.
    if (width <= 0 || height <= 0)
        raise(PyExc_ValueError, "image has no pixels (" + std::to_string(width) + "x" + std::to_string(height) + ")");
    const std::size_t area = static_cast<std::size_t>(width) * height;
    // Alpha of 128 or more counts and anything below does not: alpha 127 gives mask 0, and 128
    // gives 1.
    if (has_alpha(source)) {
        nb::object rgba = source.attr("convert")("RGBA");
        nb::bytes alpha = nb::cast<nb::bytes>(rgba.attr("getchannel")("A").attr("tobytes")());
        const auto *a = reinterpret_cast<const std::uint8_t *>(alpha.c_str());
        query.mask.resize(area);
        for (std::size_t i = 0; i < area; ++i)
            query.mask[i] = a[i] >= least_opaque_alpha ? 1 : 0;
        // Colour is taken only after the mask was read from the RGBA copy.
        rgb = rgba.attr("convert")("RGB");
    } else {
        rgb = source.attr("convert")("RGB");
    }
    // Only pixels exactly equal to the colour are dropped. Without alpha the mask starts all ones
    // first, so it marks only that colour's pixels.
    if (colour) {
        nb::bytes bytes = nb::cast<nb::bytes>(rgb.attr("tobytes")());
        const auto *p = reinterpret_cast<const std::uint8_t *>(bytes.c_str());
        if (query.mask.empty())
            query.mask.assign(area, 1);
        for (std::size_t i = 0; i < area; ++i)
            if (p[3 * i] == (*colour)[0] && p[3 * i + 1] == (*colour)[1] && p[3 * i + 2] == (*colour)[2])
                query.mask[i] = 0;
    }
    if (!query.mask.empty()) {
        // A needle with no counting pixel could match anywhere, so it is refused.
        if (std::all_of(query.mask.begin(), query.mask.end(), [](std::uint8_t m) { return m == 0; }))
            raise(PyExc_ValueError, "every pixel of the image is transparent: nothing to search for");
        // A mask in which every pixel counts is cleared, so the search takes its unmasked path; an
        // empty mask means every pixel counts.
        if (std::all_of(query.mask.begin(), query.mask.end(), [](std::uint8_t m) { return m != 0; }))
            query.mask.clear();
    }
    // Grayscale is derived from the RGB copy. The mask still lines up because the size is
    // unchanged.
    query.needle = query.grayscale ? rgb.attr("convert")("L") : rgb;
    query.described = "the " + std::to_string(width) + "x" + std::to_string(height) + " image";
}

// Checks run in the order confidence, variation, grayscale, scales, limit, region, and only then
// is the image loaded. A bad argument therefore raises before any file is opened.
Query parse(nb::handle image, nb::handle region, nb::handle confidence, nb::handle grayscale, nb::handle scales,
            nb::handle limit, nb::handle variation, nb::handle transparent) {
    Query query;
    double c = platform::to_double(confidence);
    // NaN fails the negated test. 0 is refused and 1 is allowed.
    if (!(c > 0.0 && c <= 1.0))
        raise(PyExc_ValueError, "confidence must be above 0 and at most 1, not " + repr_text(confidence));
    query.settings.confidence = c;
    // An explicit variation selects the per-channel comparison. Confidence 1 without one asks for
    // variation 0, exact pixels. Otherwise the settings' own default stays.
    if (!variation.is_none())
        query.settings.variation = static_cast<int>(integer_argument(variation, "variation", 0, 255));
    else if (c >= 1.0)
        query.settings.variation = 0;  // confidence 1: the very pixels
    query.grayscale = truth(grayscale);
    // Each scale must be a positive finite number; duplicates are kept and searched again.
    for (nb::object item : items_of(scales, "scales", "a sequence of numbers")) {
        double s = platform::to_double(item);
        if (!(s > 0.0) || std::isinf(s))
            raise(PyExc_ValueError, "scales must be positive finite numbers, not " + repr_text(item));
        query.scales.push_back(s);
    }
    if (query.scales.empty())
        raise(PyExc_ValueError, "scales must hold at least one scale");
    // 1 to INT32_MAX. None leaves 0, which means every match.
    if (!limit.is_none())
        query.limit = static_cast<std::size_t>(integer_argument(limit, "limit", 1, INT32_MAX));
    if (!region.is_none())
        query.region = box_argument(region, "region");
    load_needle(query, image, transparent);
    return query;
}

// One scale of the needle, ready for the search: its bytes and its mask at that size.
struct ScaledNeedle {
    nb::bytes bytes;
    int width = 0, height = 0;
    std::vector<std::uint8_t> mask;
    double scale = 1.0;
};

// One entry per scale that fits inside the haystack. Sizes are rounded and kept at least 1: a
// 30x20 needle at 0.5 gives 15x10, and at 0.01 gives 1x1. A scale that makes the needle larger
// than the haystack is skipped, so the result can be empty and the search then finds nothing.
std::vector<ScaledNeedle> scaled_needles(const Query &query, int haystack_width, int haystack_height) {
    std::vector<ScaledNeedle> out;
    const int w0 = nb::cast<int>(query.needle.attr("width")), h0 = nb::cast<int>(query.needle.attr("height"));
    for (double s : query.scales) {
        ScaledNeedle n;
        n.scale = s;
        n.width = std::max(1, static_cast<int>(std::lround(w0 * s)));
        n.height = std::max(1, static_cast<int>(std::lround(h0 * s)));
        if (n.width > haystack_width || n.height > haystack_height)
            continue;
        nb::object image = query.needle;
        // Resized only when the size changes, with Pillow's bilinear filter, number 2.
        if (n.width != w0 || n.height != h0)
            image = image.attr("resize")(nb::make_tuple(n.width, n.height), bilinear);
        n.bytes = nb::cast<nb::bytes>(image.attr("tobytes")());
        if (!query.mask.empty()) {
            // Nearest neighbour: a pixel counts where the pixel it came from counts.
            n.mask.resize(static_cast<std::size_t>(n.width) * n.height);
            for (int y = 0; y < n.height; ++y)
                for (int x = 0; x < n.width; ++x) {
                    // Each target pixel takes the source pixel under its centre. With w0=4 and a
                    // width of 2, x=0 maps to 1 and x=1 maps to 3; the clamp keeps the last column
                    // in range.
                    int sx = std::min(w0 - 1, static_cast<int>((x + 0.5) * w0 / n.width));
                    int sy = std::min(h0 - 1, static_cast<int>((y + 0.5) * h0 / n.height));
                    n.mask[static_cast<std::size_t>(y) * n.width + x] =
                        query.mask[static_cast<std::size_t>(sy) * w0 + sx];
                }
        }
        out.push_back(std::move(n));
    }
    return out;
}

// The picture's bytes, rows top to bottom, copied a strip at a time: Pillow's tobytes of the
// whole picture would hold its chunks and their joined copy at once, twice the picture.
std::vector<std::uint8_t> pixels_of(const nb::object &image, int width, int height, int channels) {
    // 64 rows per strip; for a 100-pixel-wide RGB picture, a full strip is 19200 bytes.
    constexpr int strip_rows = 64;
    const std::size_t row_bytes = static_cast<std::size_t>(width) * channels;
    std::vector<std::uint8_t> pixels(row_bytes * static_cast<std::size_t>(height));
    for (int top = 0; top < height; top += strip_rows) {
        const int bottom = std::min(height, top + strip_rows);
        nb::bytes strip =
            nb::cast<nb::bytes>(image.attr("crop")(nb::make_tuple(0, top, width, bottom)).attr("tobytes")());
        // A strip of the wrong length raises instead of being copied past its place in `pixels`.
        if (strip.size() != row_bytes * static_cast<std::size_t>(bottom - top))
            raise(PyExc_ValueError, "the picture's bytes do not match its size and mode");
        std::copy_n(reinterpret_cast<const std::uint8_t *>(strip.c_str()), strip.size(),
                    pixels.begin() + static_cast<std::ptrdiff_t>(row_bytes * top));
    }
    return pixels;
}

// Searches the picture `haystack` (whose top-left pixel lies at the screen point of `origin`)
// and returns the ImageMatch objects, best first.
nb::list search_picture(const Query &query, nb::object haystack, const ScreenBox &origin) {
    // The haystack is converted to the needle's mode so both have the same number of channels.
    const char *mode = query.grayscale ? "L" : "RGB";
    if (nb::cast<std::string>(haystack.attr("mode")) != mode)
        haystack = haystack.attr("convert")(mode);
    const int hw = nb::cast<int>(haystack.attr("width")), hh = nb::cast<int>(haystack.attr("height"));
    const int channels = query.grayscale ? 1 : 3;
    std::vector<std::uint8_t> hay_bytes = pixels_of(haystack, hw, hh, channels);
    // Drops this function's reference to the picture now that its bytes are copied, before the
    // search.
    haystack = nb::object();  // only the bytes are needed from here
    // Built while the GIL is still held, because resizing and tobytes are Pillow calls.
    std::vector<ScaledNeedle> needles = scaled_needles(query, hw, hh);
    imaging::Pixels hay{hay_bytes.data(), hw, hh, channels, static_cast<std::ptrdiff_t>(hw) * channels};
    std::vector<imaging::Scored> kept;
    {
        nb::gil_scoped_release unlocked;
        std::vector<imaging::Scored> all;
        for (std::size_t i = 0; i < needles.size(); ++i) {
            const ScaledNeedle &n = needles[i];
            imaging::Pixels needle{reinterpret_cast<const std::uint8_t *>(n.bytes.c_str()), n.width, n.height, channels,
                                   static_cast<std::ptrdiff_t>(n.width) * channels};
            imaging::Mask mask{n.mask.empty() ? nullptr : n.mask.data()};
            for (imaging::Scored s : imaging::find_all(hay, needle, mask, query.settings)) {
                // Records which scaled needle matched, so the ImageMatch can report its scale.
                s.tag = static_cast<int>(i);
                all.push_back(s);
            }
        }
        // Merges the matches of all scales, keeps matches that do not overlap one another (best
        // first), and keeps at most `limit`, or all when it is 0.
        kept = imaging::keep_apart(std::move(all), query.limit);
    }
    nb::list matches;
    nb::object match_type = module_attr("ImageMatch");
    for (const imaging::Scored &s : kept) {
        // Match positions are relative to the picture, so they are shifted by the box's corner.
        // With box left 100 and a match at x=5 of width 20, the rect runs from 105 to 125.
        long l = origin.left + s.x, t = origin.top + s.y;
        matches.append(match_type(nb::make_tuple(l, t, l + s.width, t + s.height), nb::float_(s.score),
                                  nb::float_(needles[static_cast<std::size_t>(s.tag)].scale)));
    }
    return matches;
}

// Where a search looks: the screen or one window, with the caller's region.
struct Place {
    // None means the whole virtual screen; a handle means that window's own picture.
    std::optional<platform::Handle> window;  // none: the screen
    std::string described() const {
        if (!window)
            return "on the screen";
        char handle[32];
        // Formatted in uppercase hex, as the window-finding messages do.
        std::snprintf(handle, sizeof handle, "0x%" PRIXPTR, static_cast<std::uintptr_t>(*window));
        return std::string("in window ") + handle;
    }
};

// The place's rectangle is cut to the caller's region. With no overlap an empty list is returned
// without taking any picture.
nb::list search_place(const Query &query, nb::handle self, const Place &place) {
    ScreenBox whole;
    if (place.window) {
        platform::Rect r = platform::get_window_rect(*place.window);
        whole = ScreenBox{r.left, r.top, r.right, r.bottom};
    } else {
        whole = virtual_screen();
    }
    std::optional<ScreenBox> box = query.region ? intersect(whole, *query.region) : std::optional<ScreenBox>(whole);
    if (!box)
        return nb::list();
    // A window is captured through its own capture method, passing the box in screen pixels; the
    // screen is grabbed directly.
    nb::object picture = place.window ? self.attr("capture")(box_tuple(*box)) : grab_screen_box(*box);
    return search_picture(query, picture, *box);
}

// e.g. "no match for the 32x16 image with confidence >= 0.95 on the screen within region (0, 0,
// 100, 100)". Variation replaces confidence whenever it is 0 or more.
std::string not_found_text(const Query &query, const Place &place) {
    std::string text = "no match for " + query.described;
    if (query.settings.variation >= 0)
        text += " with variation " + std::to_string(query.settings.variation);
    else
        text += " with confidence >= " + repr_text(nb::float_(query.settings.confidence));
    text += " " + place.described();
    if (query.region)
        text += " within region " + repr_text(box_tuple(*query.region));
    return text;
}

nb::list find_image(nb::handle self, const Place &place, nb::handle image, nb::handle region, nb::handle confidence,
                    nb::handle grayscale, nb::handle scales, nb::handle limit, nb::handle variation,
                    nb::handle transparent) {
    Query query = parse(image, region, confidence, grayscale, scales, limit, variation, transparent);
    // An empty list is returned as is; finding nothing is not an error here.
    return search_place(query, self, place);
}

nb::object find_image_one(nb::handle self, const Place &place, nb::handle image, nb::handle region,
                          nb::handle confidence, nb::handle grayscale, nb::handle scales, nb::handle variation,
                          nb::handle transparent) {
    Query query = parse(image, region, confidence, grayscale, scales, nb::none(), variation, transparent);
    // Only the best match is needed, and limit is not a parameter of this function.
    query.limit = 1;
    nb::list found = search_place(query, self, place);
    // No match raises ImageNotFoundError with the query's text.
    if (found.size() == 0)
        raise(not_found_type, not_found_text(query, place));
    return found[0];
}

nb::object wait_image(nb::handle self, const Place &place, nb::handle image, nb::handle region, nb::handle confidence,
                      nb::handle grayscale, nb::handle scales, nb::handle variation, nb::handle transparent,
                      nb::handle timeout) {
    Query query = parse(image, region, confidence, grayscale, scales, nb::none(), variation, transparent);
    query.limit = 1;
    // timeout is checked after the image is loaded, so a bad image is reported first.
    double limit = platform::to_double(timeout);
    if (!(limit >= 0) || std::isinf(limit))
        raise(PyExc_ValueError, "timeout must be a finite number of seconds >= 0, not " + repr_text(timeout));
    using clock = std::chrono::steady_clock;
    const auto started = clock::now();
    // As wait_window: time passes by the clock or by the pauses asked of time.sleep,
    // whichever says more, so a replaced sleep still ends the wait.
    double slept = 0;
    // As in wait_window, the first search runs before any time check, so timeout=0 searches once.
    for (;;) {
        nb::list found = search_place(query, self, place);
        if (found.size() != 0)
            return found[0];
        double elapsed = std::max(std::chrono::duration<double>(clock::now() - started).count(), slept);
        // The error adds " within <timeout> s" to the usual no-match text.
        if (elapsed >= limit)
            raise(not_found_type, not_found_text(query, place) + " within " + repr_text(nb::float_(limit)) + " s");
        // The last pause is cut to the time left, so `slept` reaches the limit exactly.
        double pause = std::min(wait_poll_seconds, limit - elapsed);
        host_sleep(pause);
        slept += pause;
    }
}

nb::list locate_image(nb::handle image, nb::handle haystack, nb::handle region, nb::handle confidence,
                      nb::handle grayscale, nb::handle scales, nb::handle limit, nb::handle variation,
                      nb::handle transparent) {
    Query query = parse(image, region, confidence, grayscale, scales, limit, variation, transparent);
    // Checked only after parse has loaded the needle.
    if (!nb::isinstance(haystack, module_attr("Image").attr("Image")))
        raise(PyExc_TypeError, "haystack must be a PIL image, not '" + type_text(haystack) + "'");
    // The haystack's own pixel space, so rects come out in haystack pixels.
    ScreenBox whole{0, 0, nb::cast<long>(haystack.attr("width")), nb::cast<long>(haystack.attr("height"))};
    std::optional<ScreenBox> box = query.region ? intersect(whole, *query.region) : std::optional<ScreenBox>(whole);
    if (!box)
        return nb::list();
    nb::object picture = nb::borrow(haystack);
    // The picture is cropped only when a region was given. The cropped box's corner becomes the
    // origin, so rects stay in haystack coordinates.
    if (query.region)
        picture = picture.attr("crop")(box_tuple(*box));
    return search_picture(query, picture, *box);
}

nb::object grab_screen(nb::handle rect) {
    // None grabs every monitor; a given rect is checked by box_argument.
    ScreenBox box = rect.is_none() ? virtual_screen() : box_argument(rect, "rect");
    return grab_screen_box(box);
}

// ---------------------------------------------------------------- ImageMatch

void match_init(nb::handle self, nb::handle rect, nb::handle score, nb::handle scale) {
    // Stored as given, with no checks, since search_picture builds the values.
    self.attr("rect") = rect;
    self.attr("score") = score;
    self.attr("scale") = scale;
}

nb::str match_repr(nb::handle self) {
    char score[32];
    // The score is shown to four decimals: 0.987654 appears as 0.9877.
    std::snprintf(score, sizeof score, "%.4f", platform::to_double(self.attr("score")));
    return nb::str(("ImageMatch(rect=" + repr_text(self.attr("rect")) + ", score=" + score +
                    ", scale=" + repr_text(self.attr("scale")) + ")")
                       .c_str());
}

// Shared by the six find and wait signatures; the window forms put "self, " before it.
#define DESKWAND_IMAGE_PARAMS                                                                                          \
    "image: Image.Image | str | bytes | os.PathLike[str], *, "                                                         \
    "region: Optional[Tuple[int, int, int, int]] = None, confidence: float = 0.95, grayscale: bool = False, "          \
    "scales: Tuple[float, ...] = (1.0,)"
#define DESKWAND_IMAGE_TAIL "variation: Optional[int] = None, transparent: Optional[Tuple[int, int, int]] = None"

// Argument text shared by the screen docstrings; the window docstrings refer to find_image
// instead.
#define DESKWAND_IMAGE_ARGS_DOC                                                                                        \
    "        image: the picture to look for: a PIL image, a path or the bytes of an image file.\n"                     \
    "            Pixels with alpha below 128 do not count.\n"                                                          \
    "        region: (left, top, right, bottom) in screen pixels to search within.\n"                                  \
    "        confidence: the least correlation (TM_CCOEFF_NORMED, 0 to 1) a match needs;\n"                            \
    "            1.0 asks for the very pixels.\n"                                                                      \
    "        grayscale: compare brightness only.\n"                                                                    \
    "        scales: the sizes of the picture to try, 1.0 being its own.\n"                                            \
    "        variation: instead of correlation, every channel of every pixel within this many\n"                       \
    "            levels (0 to 255), as ImageSearch's *n does.\n"                                                       \
    "        transparent: an (r, g, b) colour whose pixels do not count.\n"

const char *const find_doc_screen =
    "Find a picture on the screen: the matches, best first, none overlapping another.\n"
    "\n"
    "    Args:\n" DESKWAND_IMAGE_ARGS_DOC
    "        limit: at most this many matches (None: all).\n"
    "\n"
    "    Each ImageMatch has rect (screen pixels, for click_by_bbox), score and scale.\n"
    "    ";
const char *const find_one_doc_screen =
    "Find the best match of a picture on the screen (see find_image).\n"
    "\n"
    "    Raises ImageNotFoundError (a LookupError) when there is none.\n"
    "    ";
const char *const wait_doc_screen =
    "Wait until a picture shows on the screen (see find_image), and return its best match.\n"
    "\n"
    "    Searches again every 0.1 s, pausing with time.sleep, for at most `timeout` seconds; then\n"
    "    raises ImageNotFoundError.\n"
    "    ";

const char *const find_doc_window =
    "\n"
    "        Find a picture in the window's own picture (as capture takes it, so a covered window\n"
    "        is searched all the same): the matches, best first, none overlapping another. The\n"
    "        arguments are those of deskwand.find_image; region is cut to the window rectangle.\n"
    "        ";
const char *const find_one_doc_window =
    "\n"
    "        The best match of a picture in the window (see find_image); raises\n"
    "        ImageNotFoundError (a LookupError) when there is none.\n"
    "        ";
const char *const wait_doc_window =
    "\n"
    "        Wait until a picture shows in the window (see find_image), searching every 0.1 s for\n"
    "        at most `timeout` seconds, and return its best match; then raises ImageNotFoundError.\n"
    "        ";

}  // namespace
}  // namespace finding

void define_image_finding(nb::module_ &m) {
    using namespace finding;
    using nb::arg;
    // Built and set on the module first, because search_picture looks up ImageMatch on the module
    // at each search.
    ClassBuilder match("ImageMatch",
                       "Where a picture was found: rect (left, top, right, bottom) in screen pixels, "
                       "score (0 to 1) and the scale of the picture that matched.");
    match.annotation("rect", "Tuple[int, int, int, int]");
    match.annotation("score", "float");
    match.annotation("scale", "float");
    match.method("__init__", "(self, rect: Tuple[int, int, int, int], score: float, scale: float) -> None", nullptr,
                 &match_init, arg("self"), arg("rect").none(), arg("score").none(), arg("scale").none());
    match.method("__repr__", "(self) -> str", nullptr, &match_repr, arg("self"));
    m.attr("ImageMatch") = match.build();

    // A Place with no window, copied into each lambda. These functions pass None as self, which
    // search_place never reads for the screen.
    const Place screen;
    m.attr("find_image") = module_function(
        "find_image",
        "(" DESKWAND_IMAGE_PARAMS ", limit: Optional[int] = None, " DESKWAND_IMAGE_TAIL ") -> list[ImageMatch]",
        find_doc_screen,
        [screen](nb::handle image, nb::handle region, nb::handle confidence, nb::handle grayscale, nb::handle scales,
                 nb::handle limit, nb::handle variation, nb::handle transparent) {
            return find_image(nb::none(), screen, image, region, confidence, grayscale, scales, limit, variation,
                              transparent);
        },
        arg("image").none(), nb::kw_only(), arg("region").none() = nb::none(), arg("confidence").none() = 0.95,
        arg("grayscale").none() = false, arg("scales").none() = nb::make_tuple(1.0), arg("limit").none() = nb::none(),
        arg("variation").none() = nb::none(), arg("transparent").none() = nb::none());
    m.attr("find_image_one") = module_function(
        "find_image_one", "(" DESKWAND_IMAGE_PARAMS ", " DESKWAND_IMAGE_TAIL ") -> ImageMatch", find_one_doc_screen,
        [screen](nb::handle image, nb::handle region, nb::handle confidence, nb::handle grayscale, nb::handle scales,
                 nb::handle variation, nb::handle transparent) {
            return find_image_one(nb::none(), screen, image, region, confidence, grayscale, scales, variation,
                                  transparent);
        },
        arg("image").none(), nb::kw_only(), arg("region").none() = nb::none(), arg("confidence").none() = 0.95,
        arg("grayscale").none() = false, arg("scales").none() = nb::make_tuple(1.0),
        arg("variation").none() = nb::none(), arg("transparent").none() = nb::none());
    m.attr("wait_image") = module_function(
        "wait_image", "(" DESKWAND_IMAGE_PARAMS ", " DESKWAND_IMAGE_TAIL ", timeout: float = 10.0) -> ImageMatch",
        wait_doc_screen,
        [screen](nb::handle image, nb::handle region, nb::handle confidence, nb::handle grayscale, nb::handle scales,
                 nb::handle variation, nb::handle transparent, nb::handle timeout) {
            return wait_image(nb::none(), screen, image, region, confidence, grayscale, scales, variation, transparent,
                              timeout);
        },
        arg("image").none(), nb::kw_only(), arg("region").none() = nb::none(), arg("confidence").none() = 0.95,
        arg("grayscale").none() = false, arg("scales").none() = nb::make_tuple(1.0),
        arg("variation").none() = nb::none(), arg("transparent").none() = nb::none(), arg("timeout").none() = 10.0);
    // Takes haystack as a second positional argument; the other keywords match find_image.
    m.attr("locate_image") = module_function(
        "locate_image",
        "(image: Image.Image | str | bytes | os.PathLike[str], haystack: Image.Image, *, "
        "region: Optional[Tuple[int, int, int, int]] = None, confidence: float = 0.95, grayscale: bool = False, "
        "scales: Tuple[float, ...] = (1.0,), limit: Optional[int] = None, " DESKWAND_IMAGE_TAIL ") -> list[ImageMatch]",
        "Find a picture in another picture you already hold (see find_image); rects and region\n"
        "    are in the haystack's pixels.\n"
        "    ",
        &locate_image, arg("image").none(), arg("haystack").none(), nb::kw_only(), arg("region").none() = nb::none(),
        arg("confidence").none() = 0.95, arg("grayscale").none() = false, arg("scales").none() = nb::make_tuple(1.0),
        arg("limit").none() = nb::none(), arg("variation").none() = nb::none(), arg("transparent").none() = nb::none());
    m.attr("grab_screen") =
        module_function("grab_screen", "(rect: Optional[Tuple[int, int, int, int]] = None) -> Image.Image",
                        "The picture of the screen, or of rect (left, top, right, bottom) in screen pixels, as an\n"
                        "    RGB PIL image. On the simulated desktop: the shown windows' own pictures, back to\n"
                        "    front, on black.\n"
                        "    ",
                        &grab_screen, arg("rect").none() = nb::none());
    // Made only on the first call, with its docstring passed in the class namespace.
    if (not_found_type == nullptr) {
        nb::dict ns;
        ns["__doc__"] = "No match for the picture of find_image_one or wait_image.";
        not_found_type = PyErr_NewException("deskwand.ImageNotFoundError", PyExc_LookupError, ns.ptr());
        if (not_found_type == nullptr)
            throw nb::python_error();
    }
    // Set on every call, so a repeated define_image_finding exposes the same class.
    m.attr("ImageNotFoundError") = nb::handle(not_found_type);
}

void add_image_methods(ClassBuilder &win32) {
    using namespace finding;
    using nb::arg;
    // The handle is read from self at each call, so each window searches its own picture.
    auto place = [](nb::handle self) { return Place{window_handle(self)}; };
    win32.method(
        "find_image",
        "(self, " DESKWAND_IMAGE_PARAMS ", limit: Optional[int] = None, " DESKWAND_IMAGE_TAIL ") -> list[ImageMatch]",
        find_doc_window,
        [place](nb::handle self, nb::handle image, nb::handle region, nb::handle confidence, nb::handle grayscale,
                nb::handle scales, nb::handle limit, nb::handle variation, nb::handle transparent) {
            return find_image(self, place(self), image, region, confidence, grayscale, scales, limit, variation,
                              transparent);
        },
        arg("self"), arg("image").none(), nb::kw_only(), arg("region").none() = nb::none(),
        arg("confidence").none() = 0.95, arg("grayscale").none() = false, arg("scales").none() = nb::make_tuple(1.0),
        arg("limit").none() = nb::none(), arg("variation").none() = nb::none(), arg("transparent").none() = nb::none());
    win32.method(
        "find_image_one", "(self, " DESKWAND_IMAGE_PARAMS ", " DESKWAND_IMAGE_TAIL ") -> ImageMatch",
        find_one_doc_window,
        [place](nb::handle self, nb::handle image, nb::handle region, nb::handle confidence, nb::handle grayscale,
                nb::handle scales, nb::handle variation, nb::handle transparent) {
            return find_image_one(self, place(self), image, region, confidence, grayscale, scales, variation,
                                  transparent);
        },
        arg("self"), arg("image").none(), nb::kw_only(), arg("region").none() = nb::none(),
        arg("confidence").none() = 0.95, arg("grayscale").none() = false, arg("scales").none() = nb::make_tuple(1.0),
        arg("variation").none() = nb::none(), arg("transparent").none() = nb::none());
    win32.method(
        "wait_image", "(self, " DESKWAND_IMAGE_PARAMS ", " DESKWAND_IMAGE_TAIL ", timeout: float = 10.0) -> ImageMatch",
        wait_doc_window,
        [place](nb::handle self, nb::handle image, nb::handle region, nb::handle confidence, nb::handle grayscale,
                nb::handle scales, nb::handle variation, nb::handle transparent, nb::handle timeout) {
            return wait_image(self, place(self), image, region, confidence, grayscale, scales, variation, transparent,
                              timeout);
        },
        arg("self"), arg("image").none(), nb::kw_only(), arg("region").none() = nb::none(),
        arg("confidence").none() = 0.95, arg("grayscale").none() = false, arg("scales").none() = nb::make_tuple(1.0),
        arg("variation").none() = nb::none(), arg("transparent").none() = nb::none(), arg("timeout").none() = 10.0);
}

}  // namespace deskwand
