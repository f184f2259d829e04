// Element searches from Python: find, find_all and wait, each search one request matched here.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "elements/element_parts.hpp"
#include "elements/element_search.hpp"
#include "platform/python/calls.hpp"
#include "python/host.hpp"
#include "python/object_text.hpp"
#include "python/raise.hpp"
#include "python/truth.hpp"
#include "python/utf16.hpp"

namespace deskwand::elements {

namespace {

// wait looks again this often (seconds), as wait_window does.
constexpr double wait_poll_seconds = 0.1;

// What the caller asked for, checked and converted before any request.
struct Search {
    // What the tree and the fetched elements are tested against. Fields left empty are not tested.
    Criteria criteria;
    // Tested apart from the criteria, since testing it calls into Python.
    nb::object pattern;     // the compiled name_re, or None
    // Such as "name='OK', visible_only=True, depth=2", in the order parse checks the arguments.
    std::string described;  // the criteria as the caller wrote them, for messages
};

// Every argument is checked and converted here, so a bad argument raises before any request goes
// to the application.
Search parse(nb::handle name, nb::handle name_re, nb::handle control_type, nb::handle class_name,
             nb::handle automation_id, nb::handle visible_only, nb::handle depth) {
    Search search;
    search.pattern = nb::none();
    // Appends "what=value", with a comma before all but the first.
    auto mention = [&](const char *what, const std::string &value) {
        search.described += (search.described.empty() ? "" : ", ") + std::string(what) + "=" + value;
    };
    // None leaves the criterion empty, so it is not tested. A str becomes UTF-16, the form the
    // element's text is held in.
    auto text = [&](const char *what, nb::handle value, std::optional<std::u16string> &into) {
        if (value.is_none())
            return;
        if (!PyUnicode_Check(value.ptr()))
            raise_wrong_type(what, "a str or None", value);
        into = to_utf16(value);
        mention(what, repr_text(value));
    };
    text("name", name, search.criteria.name);
    if (!name_re.is_none()) {
        nb::object re = module_attr("re");
        // A compiled pattern passes here even when made from bytes; the check on its pattern text
        // below catches that case.
        if (!PyUnicode_Check(name_re.ptr()) && !nb::isinstance(name_re, re.attr("Pattern")))
            raise_wrong_type("name_re", "a str, a compiled pattern or None", name_re);
        // For an already compiled pattern, re.compile gives it back as it is.
        nb::object compiled = re.attr("compile")(name_re);  // a bad pattern raises re.error here
        nb::object pattern_text = compiled.attr("pattern");
        if (!PyUnicode_Check(pattern_text.ptr()))
            raise(PyExc_TypeError, "name_re must be a str pattern: names are str, not bytes");
        search.pattern = compiled;
        mention("name_re", repr_text(pattern_text));
    }
    std::optional<std::u16string> type_name;
    text("control_type", control_type, type_name);
    if (type_name) {
        // 0 stands for an unknown name: 'Button' passes, while a misspelling such as 'Buton'
        // raises ValueError.
        const int id = uia::control_type_id(*type_name);
        if (id == 0)
            raise(PyExc_ValueError,
                  "control_type %s is not a UI Automation control type (such as 'Button', 'Edit', 'ListItem')",
                  repr_text(control_type).c_str());
        search.criteria.control_type = id;
    }
    text("class_name", class_name, search.criteria.class_name);
    text("automation_id", automation_id, search.criteria.automation_id);
    // Python truthiness, so any object is accepted. It is always mentioned, since it defaults to
    // True.
    search.criteria.visible_only = truth(visible_only);
    mention("visible_only", search.criteria.visible_only ? "True" : "False");
    if (!depth.is_none()) {
        // Only a depth that is given is converted and mentioned; None leaves the criteria's own
        // default in place.
        search.criteria.depth = depth_argument(depth, 1);
        mention("depth", repr_text(depth));
    }
    return search;
}

// One search: the subtree with one criterion's property in one request, tested here; then the
// elements that passed with the properties an Element carries, in a second, where the other
// criteria and the name pattern are tested.
std::vector<uia::ElementData> run(const uia::ElementData &root, const Search &search, unsigned timeout_ms) {
    std::vector<uia::ElementData> tree;
    // Which properties the first request fetches depends on the criteria and on whether a name
    // pattern must be tested.
    const uia::CacheRequest cache = search_request(search.criteria, !search.pattern.is_none(), timeout_ms);
    request("BuildUpdatedCache", &root, timeout_ms,
            [&](uia::UiaApi &api) { return api.BuildUpdatedCache(*root.ref, cache, tree); });
    // An invalid object when there is no pattern, which `named` tests first.
    nb::object fullmatch = search.pattern.is_none() ? nb::object() : search.pattern.attr("fullmatch");
    auto named = [&](const uia::ElementData &e) {
        // An element whose name was not fetched in this request passes for now; the second request
        // brings the name, and the pattern is tested again there.
        return !fullmatch.is_valid() || !(e.fetched & uia::prop::name) || !fullmatch(from_utf16(e.name)).is_none();
    };
    std::vector<std::shared_ptr<uia::ElementRef>> passed;
    for (std::size_t i : matching(tree, search.criteria))
        if (named(tree[i]))
            passed.push_back(tree[i].ref);
    std::vector<uia::ElementData> fetched;
    // No candidates: the second request is skipped, so a search with no hit costs one request.
    if (passed.empty())
        return fetched;
    const uia::CacheRequest full = uia::CacheRequest::alone(timeout_ms);
    request("BuildUpdatedCache", &root, timeout_ms,
            [&](uia::UiaApi &api) { return api.BuildUpdatedCacheEach(passed, full, fetched); });
    std::vector<uia::ElementData> found;
    for (uia::ElementData &e : fetched) {
        // The full properties let every criterion be tested, including those the first request
        // could not check.
        if (!meets(e, search.criteria) || !named(e))
            continue;
        // The indices pointed into the first tree. Each found element now stands alone at depth 0.
        e.parent = -1;
        e.depth = 0;
        found.push_back(std::move(e));
    }
    // Found elements take the root's window, as elements below it.
    adopt_windows(found, root.window);
    return found;
}

// One indented line per element, appended after a colon in the ambiguity and timeout messages.
std::string listed(const std::vector<uia::ElementData> &found) {
    std::string lines;
    for (const uia::ElementData &e : found)
        lines += "\n  " + describe(e) +
                 " rect=" + repr_text(nb::make_tuple(e.rect.left, e.rect.top, e.rect.right, e.rect.bottom));
    return lines;
}

// 1 gives "1 element" and 3 gives "3 elements".
std::string count_of(std::size_t n) { return std::to_string(n) + (n == 1 ? " element" : " elements"); }

// The shared parameter list, in the same order as the argument tuple that add_search_methods
// builds.
#define DESKWAND_ELEMENT_CRITERIA                                                                                      \
    nb::handle self, nb::handle name, nb::handle name_re, nb::handle control_type, nb::handle class_name,              \
        nb::handle automation_id, nb::handle visible_only, nb::handle depth

// No match gives an empty list, not an error.
nb::list find_all(DESKWAND_ELEMENT_CRITERIA) {
    const uia::ElementData &root = state_of(self).data;
    Search search = parse(name, name_re, control_type, class_name, automation_id, visible_only, depth);
    nb::list out;
    for (uia::ElementData &e : run(root, search, request_limit_ms()))
        out.append(make_element(std::move(e)));
    return out;
}

nb::object find(DESKWAND_ELEMENT_CRITERIA) {
    const uia::ElementData &root = state_of(self).data;
    Search search = parse(name, name_re, control_type, class_name, automation_id, visible_only, depth);
    std::vector<uia::ElementData> found = run(root, search, request_limit_ms());
    // Zero and several are both errors, so a returned Element is the only match.
    if (found.empty())
        raise(not_found_error().ptr(), "no element matches " + search.described + " under " + describe(root));
    if (found.size() > 1)
        raise(ambiguous_error().ptr(),
              count_of(found.size()) + " match " + search.described + " under " + describe(root) + ":" + listed(found));
    return make_element(std::move(found.front()));
}

nb::object wait(DESKWAND_ELEMENT_CRITERIA, nb::handle timeout) {
    const uia::ElementData &root = state_of(self).data;
    Search search = parse(name, name_re, control_type, class_name, automation_id, visible_only, depth);
    const double limit = platform::to_double(timeout);
    // !(limit >= 0) also catches NaN, and isinf catches infinity.
    if (!(limit >= 0) || std::isinf(limit))
        raise_wrong_value("timeout", "a finite number of seconds >= 0", timeout);
    using clock = std::chrono::steady_clock;
    const auto started = clock::now();
    // Time passes by the clock or by the pauses asked of time.sleep, whichever says more, so a
    // replaced sleep still ends the wait. Each request may take what is left of the wait (not
    // the plain limit of one request): a slow application gets the whole wait, a hung one
    // cannot stretch it.
    double slept = 0;
    auto elapsed = [&] { return std::max(std::chrono::duration<double>(clock::now() - started).count(), slept); };
    std::string seen = "no element";
    for (;;) {
        // At least 1 ms: with a 10 s limit and 9.9995 s elapsed, 0.5 ms becomes 1 ms, so a request
        // never gets zero time.
        const double left_ms = std::max(1.0, (limit - elapsed()) * 1000.0);
        // Capped at one day so the cast to unsigned cannot overflow: a timeout of 1e9 s gives
        // 86,400,000 ms.
        const unsigned request_ms = static_cast<unsigned>(std::min<double>(left_ms, 86400.0 * 1000.0));
        try {
            std::vector<uia::ElementData> found = run(root, search, request_ms);
            // Several matches count as not yet, like none, and the wait goes on.
            if (found.size() == 1)
                return make_element(std::move(found.front()));
            seen = found.empty() ? "no element" : count_of(found.size()) + ":" + listed(found);
        } catch (nb::python_error &e) {
            // A request cut at the end of the wait is the wait's timeout; any other failure
            // (the element gone, an error of the application) ends the wait as it is.
            if (!e.matches(PyExc_TimeoutError))
                throw;
            // A cut request counts as one more failed look; the message keeps its text for the
            // final report.
            seen = "no answer: " + std::string(nb::str(e.value()).c_str());
        }
        // Checked after the search, so a timeout of 0 still makes exactly one search.
        if (elapsed() >= limit) {
            raise(PyExc_TimeoutError, "no single element matched %s under %s within %s s; last seen: %s",
                  search.described.c_str(), describe(root).c_str(), repr_text(nb::float_(limit)).c_str(), seen.c_str());
        }
        // No sleeping past the limit: with a 10 s limit and 9.95 s elapsed, the pause is 0.05 s.
        const double pause = std::min(wait_poll_seconds, limit - elapsed());
        host_sleep(pause);
        // Adds the pause asked for, so elapsed() moves on even when the sleep returns at once.
        slept += pause;
    }
}

// The signature text shown in the docs, which must match the argument tuple below.
#define DESKWAND_CRITERIA_TEXT                                                                                         \
    "name: Optional[str] = None, *, name_re: Optional[str | re.Pattern[str]] = None, "                                 \
    "control_type: Optional[str] = None, class_name: Optional[str] = None, automation_id: Optional[str] = None, "      \
    "visible_only: bool = True, depth: Optional[int] = None"

#define DESKWAND_CRITERIA_DOC                                                                                          \
    "        Args:\n"                                                                                                  \
    "            name: the whole name, exactly.\n"                                                                     \
    "            name_re: a regular expression the whole name must match (re.fullmatch).\n"                            \
    "            control_type: the control type's name, e.g. 'Button', 'Edit', 'ListItem'.\n"                          \
    "            class_name: the class name, exactly.\n"                                                               \
    "            automation_id: the automation id, exactly.\n"                                                         \
    "            visible_only: only elements that are not offscreen.\n"                                                \
    "            depth: how many levels below this element to look (1: its children); None: all.\n"

}  // namespace

void add_search_methods(ClassBuilder &cls) {
    using nb::arg;
    // name may be passed by position; kw_only makes every later criterion keyword-only. Extra
    // arguments, such as wait's timeout, go at the end.
    auto criteria = [](auto... more) {
        return std::make_tuple(arg("self"), arg("name").none() = nb::none(), nb::kw_only(),
                               arg("name_re").none() = nb::none(), arg("control_type").none() = nb::none(),
                               arg("class_name").none() = nb::none(), arg("automation_id").none() = nb::none(),
                               arg("visible_only").none() = true, arg("depth").none() = nb::none(), more...);
    };
    // std::apply spreads the tuple into cls.method's trailing arguments, so find and find_all
    // share one set of argument definitions.
    std::apply(
        [&](auto... a) {
            cls.method("find", "(self, " DESKWAND_CRITERIA_TEXT ") -> Element",
                       "\n"
                       "        The one descendant matching every given criterion, found in at most two requests\n"
                       "        (the subtree with one criterion's property, then the matches' properties).\n"
                       "\n" DESKWAND_CRITERIA_DOC
                       "\n"
                       "        Raises ElementNotFoundError when none matches and AmbiguousElementError when\n"
                       "        several do (both LookupErrors naming the criteria and listing the matches).\n"
                       "        ",
                       &find, a...);
            cls.method("find_all", "(self, " DESKWAND_CRITERIA_TEXT ") -> list[Element]",
                       "\n"
                       "        Every descendant matching every given criterion, in tree order (each element\n"
                       "        before its descendants), found in at most two requests: the subtree with one\n"
                       "        criterion's property, then the elements that passed with all of theirs.\n"
                       "\n" DESKWAND_CRITERIA_DOC "        ",
                       &find_all, a...);
        },
        criteria());
    // wait gets its own tuple, because the timeout it adds must come after the shared criteria.
    std::apply(
        [&](auto... a) {
            cls.method("wait", "(self, " DESKWAND_CRITERIA_TEXT ", timeout: float = 10.0) -> Element",
                       "\n"
                       "        Wait until exactly one descendant matches (see find), and return it.\n"
                       "\n"
                       "        Searches every 0.1 s, pausing with time.sleep, for at most `timeout` seconds;\n"
                       "        then raises TimeoutError naming the criteria and what the last search found.\n"
                       "        ",
                       &wait, a...);
        },
        criteria(arg("timeout").none() = 10.0));
}

}  // namespace deskwand::elements
