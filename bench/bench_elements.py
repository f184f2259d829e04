"""Element searches over a 1,000-element simulated tree: requests, provider calls and time, against walks.

The baseline is the walk the Python peers make: element by element from the window's element,
one request for each element's children and one request for each property read
(Element.current, one GetCurrentPropertyValue each), then the matching in Python. deskwand's
find_all and tree() fetch the subtree with its properties in one request and match in C++.
Requests are counted by the simulated desktop (simulated.element_requests(), one per request
as a provider would count them). The time is measured with a modelled latency per request
(simulated.set_element_delay: the provider answers each request after that long), the cost a
cross-process call has on Windows, and without one.

Provider calls (simulated.element_provider_calls(): one to reach each element a request returns,
one per property, seven for the pattern set) are what a core that asks the provider for each
property of each element serves (Wine 10's). Beside the peers' walk they are compared with the
leanest walk: elements reached one by one without properties, the criteria read one by one
(stopping at the first that fails), the results' properties read for the matches only.

Run: PYTHONPATH=build/dev-<name> python bench/bench_elements.py [--latency-ms 0.2] [--markdown]

With --native (in a Windows CPython, the native backend; DESKWAND_UIA_PROVIDER names the program) the same search, tree
and walk run against the provider test application tests/windows/uia_provider_app.cpp served by
its own process through the system's UI Automation: `bash scripts/wine10-elements --bench` runs
it under Wine 10.
"""

import argparse
import statistics
import time

import deskwand
from deskwand import simulated

PROPERTIES = (
    "name",
    "control_type",
    "class_name",
    "automation_id",
    "rect",
    "process_id",
    "hwnd",
    "is_enabled",
    "is_offscreen",
)


def build_tree(count=1000):
    """A window holding 10 panes of 9 groups of 10 controls (one in ten a Button): 1,000 elements."""
    simulated.use()
    simulated.reset()
    win = simulated.create_window((0, 0, 1600, 1000), text="Bench", process_id=4321)
    made = 0
    for p in range(10):
        pane = simulated.add_element(win, control_type="Pane", name=f"pane{p}", rect=(0, p * 100, 1600, p * 100 + 100))
        made += 1
        for g in range(9):
            group = simulated.add_element(
                pane, control_type="Group", name=f"group{p}.{g}", rect=(g * 160, p * 100, g * 160 + 160, p * 100 + 100)
            )
            made += 1
            for c in range(10):
                simulated.add_element(
                    group,
                    control_type="Button" if c == 0 else "Text",
                    name=f"c{p}.{g}.{c}",
                    automation_id=f"id{p}.{g}.{c}",
                    rect=(g * 160 + c * 16, p * 100, g * 160 + c * 16 + 16, p * 100 + 20),
                )
                made += 1
    assert made == count, made
    return win


def peer_walk(root, control_type):
    """Element by element, each property with its own request; then the match."""
    found, pending = [], [root]
    while pending:
        element = pending.pop()
        kids = element.children()
        pending.extend(reversed(kids))
        if element is root:
            continue
        values = {p: element.current(p) for p in PROPERTIES}
        if control_type is None or values["control_type"] == control_type:
            found.append(values)
    return found


def lean_walk(root, criteria):
    """Element by element without properties, each criterion read with its own request, stopping
    at the first that fails; the results' properties read for the matches only."""
    found, pending = [], [root]
    while pending:
        element = pending.pop()
        pending.extend(reversed(element.children(properties=())))
        if element is root:
            continue
        if all(element.current(k) == v for k, v in criteria.items()):
            found.append({p: element.current(p) for p in PROPERTIES})
    return found


def calls_of(fn):
    before = simulated.element_provider_calls()
    fn()
    return simulated.element_provider_calls() - before


def measure(fn, rounds):
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def requests_of(fn):
    before = simulated.element_requests()
    fn()
    return simulated.element_requests() - before


def figures(latency_ms, rounds):
    win = build_tree()
    root = deskwand.Win32(win).element()
    rows = []
    cases = [
        (
            "find_all(control_type='Button')",
            lambda: root.find_all(control_type="Button"),
            lambda: peer_walk(root, "Button"),
        ),
        ("tree()", lambda: root.tree(), lambda: peer_walk(root, None)),
    ]
    assert len(root.find_all(control_type="Button")) == len(peer_walk(root, "Button")) == 90
    for (label, ours, walk), target in zip(cases, ("2", "1")):
        rows.append((f"{label}, 1,000 elements: requests", requests_of(ours), requests_of(walk), target))
    for label, ours, walk in cases:
        rows.append((f"{label}, 1,000 elements: provider calls", calls_of(ours), calls_of(walk), "<= 0.5"))
    lean = lambda: lean_walk(root, {"control_type": "Button", "is_offscreen": False})  # noqa: E731
    assert len(lean()) == 90
    rows.append(
        (
            "find_all(control_type='Button'), 1,000 elements: provider calls against the lean walk",
            calls_of(cases[0][1]),
            calls_of(lean),
            "<= 0.5",
            "lean walk: criteria one by one, results' properties for the matches",
        )
    )
    for label, ours, walk in cases:
        rows.append(
            (f"{label}, 1,000 elements, no latency", measure(ours, rounds), measure(walk, max(1, rounds // 5)), "")
        )
    simulated.set_element_delay(win, latency_ms / 1000.0)
    for label, ours, walk in cases:
        rows.append(
            (f"{label}, 1,000 elements, {latency_ms:g} ms a request", measure(ours, rounds), measure(walk, 1), "<= 0.1")
        )
    simulated.reset()
    return rows


def native_figures(program, rounds=3):
    """Times of find_all and tree() against the walk, over the provider application's tree."""
    import subprocess

    process = subprocess.Popen(
        [program, "deskwand bench provider"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True
    )
    try:
        root = deskwand.Win32(int(process.stdout.readline())).element()

        def served_by(fn):
            """Provider calls the application served while fn ran (it counts them itself)."""
            counts = []
            for step in (None, fn):
                if step is not None:
                    step()
                process.stdin.write("calls\n")
                process.stdin.flush()
                counts.append(int(process.stdout.readline()))
            return counts[1] - counts[0]

        found = root.find_all(control_type="Button")
        walked = peer_walk(root, "Button")
        assert [e.name for e in found] == [w["name"] for w in walked], (found, walked)
        count = len(root.find_all(visible_only=False))
        search = lambda: root.find_all(control_type="Button")  # noqa: E731
        rows = [
            (
                f"find_all(control_type='Button'), {count} elements of another process, Wine 10: provider calls",
                served_by(search),
                served_by(lambda: peer_walk(root, "Button")),
                "<= 0.5",
            ),
            (
                f"find_all(control_type='Button'), {count} elements of another process, Wine 10: provider calls "
                "against the lean walk",
                served_by(search),
                served_by(lambda: lean_walk(root, {"control_type": "Button", "is_offscreen": False})),
                "<= 0.5",
                "lean walk: criteria one by one, results' properties for the matches",
            ),
        ]
        for label, ours, walk in [
            (
                "find_all(control_type='Button')",
                lambda: root.find_all(control_type="Button"),
                lambda: peer_walk(root, "Button"),
            ),
            ("tree()", lambda: root.tree(), lambda: peer_walk(root, None)),
        ]:
            rows.append(
                (
                    f"{label}, {count} elements of another process, Wine 10",
                    measure(ours, rounds),
                    measure(walk, 1),
                    "<= 0.1",
                )
            )
        return rows
    finally:
        process.stdin.close()
        process.wait(timeout=30)
        process.stdout.close()


def render(rows, markdown):
    lines = []
    if markdown:
        lines.append("| figure | deskwand | baseline | baseline is | ratio | target |")
        lines.append("|---|---|---|---|---|---|")
    for label, ours, base, target, *baseline_text in rows:
        if isinstance(ours, int):
            a, b = f"{ours:,}", f"{base:,}"
        else:
            a, b = f"{ours * 1000:.3f} ms", f"{base * 1000:.3f} ms"
        ratio = ours / base if base else float("nan")
        baseline = baseline_text[0] if baseline_text else "walk, one request per element and per property"
        if markdown:
            lines.append(f"| {label} | {a} | {b} | {baseline} | {ratio:.4f} | {target} |")
        else:
            lines.append(f"{label:60} {a:>14} {b:>14} ratio {ratio:.4f} {target}")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--latency-ms", type=float, default=0.2)
    parser.add_argument("--rounds", type=int, default=20)
    parser.add_argument("--markdown", action="store_true")
    parser.add_argument(
        "--native", action="store_true", help="against the provider test application named by DESKWAND_UIA_PROVIDER"
    )
    args = parser.parse_args()
    if args.native:
        import os

        print(render(native_figures(os.environ["DESKWAND_UIA_PROVIDER"]), args.markdown))
        return
    print(render(figures(args.latency_ms, args.rounds), args.markdown))


if __name__ == "__main__":
    main()
