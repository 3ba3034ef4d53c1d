#!/usr/bin/env python3
"""Prints each benchmark goal with the figure of a Google Benchmark JSON run and whether it is met.

    scripts/bench-table.py build-bench/bench.json bench/goals.json

A goal names a benchmark (its full run name, or a prefix ending at a '/' of it: "BM_EnemyFrame/200"
matches "BM_EnemyFrame/200/iterations:600" but not "BM_EnemyFrame/2000"), a figure (a counter, or
"real_time" / "cpu_time" in the goal's "unit", default the benchmark's own) and "max" or "min".
A goal without a bound is shown for information. Where the run has repetitions the median
aggregate is read. A goal whose benchmark did not run shows "not run". Exits 0 unless a file
cannot be read; the table is a report, not a test.
"""
import json
import sys

TIME_UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
TIME_FIGURES = ("real_time", "cpu_time")


def fail(message):
    print(f"bench-table: {message}", file=sys.stderr)
    sys.exit(2)


def load(path, what):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except OSError as e:
        fail(f"{path}: cannot read the {what}: {e.strerror}")
    except json.JSONDecodeError as e:
        fail(f"{path}: the {what} is not JSON: line {e.lineno}: {e.msg}")


def check_goal(path, index, goal):
    where = f"{path}: goals[{index}]"
    if not isinstance(goal, dict):
        fail(f"{where}: expected an object")
    for field in ("benchmark", "figure"):
        if not isinstance(goal.get(field), str) or not goal[field]:
            fail(f"{where}.{field}: expected a non-empty string")
    for field in ("max", "min"):
        if field in goal and (isinstance(goal[field], bool) or not isinstance(goal[field], (int, float))):
            fail(f"{where}.{field}: expected a number")
    if "max" in goal and "min" in goal:
        fail(f"{where}: give either max or min, not both")
    if "unit" in goal and goal["unit"] not in TIME_UNITS:
        fail(f"{where}.unit: expected one of {', '.join(TIME_UNITS)}")
    if "unit" in goal and goal["figure"] not in TIME_FIGURES:
        fail(f"{where}.unit: only real_time and cpu_time have a unit")


def matches(run_name, prefix):
    return run_name == prefix or run_name.startswith(prefix + "/")


def runs_for(benchmarks, prefix):
    """The runs a goal reads, one per run name: the median aggregate if there is one, else the
    single run (several repetitions without aggregates are not expected: the last one wins)."""
    chosen = {}
    for b in benchmarks:
        name = b.get("run_name", b.get("name", ""))
        if not matches(name, prefix) or b.get("error_occurred"):
            continue
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                chosen[name] = (True, b)
        elif not chosen.get(name, (False, None))[0]:
            chosen[name] = (False, b)
    return [(name, b) for name, (_, b) in chosen.items()]


def figure_of(run, goal):
    fig = goal["figure"]
    if fig in TIME_FIGURES:
        value = run.get(fig)
        if value is None:
            return None, ""
        unit = run.get("time_unit", "ns")
        wanted = goal.get("unit", unit)
        return value * TIME_UNITS[unit] / TIME_UNITS[wanted], wanted
    value = run.get(fig)
    return (value, "") if isinstance(value, (int, float)) else (None, "")


def verdict(value, goal):
    if "max" in goal:
        return ("met" if value <= goal["max"] else "NOT MET"), f"<= {goal['max']:g}"
    if "min" in goal:
        return ("met" if value >= goal["min"] else "NOT MET"), f">= {goal['min']:g}"
    return "info", "-"


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 64
    results = load(argv[1], "benchmark results")
    goals_doc = load(argv[2], "goals")
    if not isinstance(results, dict) or not isinstance(results.get("benchmarks"), list):
        fail(f"{argv[1]}.benchmarks: expected a list (a --benchmark_out_format=json file)")
    if not isinstance(goals_doc, dict) or not isinstance(goals_doc.get("goals"), list):
        fail(f"{argv[2]}.goals: expected a list")
    goals = goals_doc["goals"]
    for i, g in enumerate(goals):
        check_goal(argv[2], i, g)

    rows = []
    for g in goals:
        found = runs_for(results["benchmarks"], g["benchmark"])
        bound = verdict(0, g)[1]
        if not found:
            rows.append((g["benchmark"], g["figure"], "-", bound, "not run", g.get("about", "")))
            continue
        for name, run in found:
            value, unit = figure_of(run, g)
            if value is None:
                rows.append((name, g["figure"], "missing", bound, "not run", g.get("about", "")))
                continue
            state, bound = verdict(value, g)
            shown = f"{value:.4g}" + (f" {unit}" if unit else "")
            rows.append((name, g["figure"], shown, bound, state, g.get("about", "")))

    head = ("benchmark", "figure", "value", "goal", "", "")
    widths = [max(len(r[i]) for r in rows + [head]) for i in range(5)]
    print()
    print("  ".join(h.ljust(w) for h, w in zip(head, widths)).rstrip())
    for r in rows:
        print(("  ".join(c.ljust(w) for c, w in zip(r[:5], widths)) + "  " + r[5]).rstrip())
    met = sum(1 for r in rows if r[4] == "met")
    missed = sum(1 for r in rows if r[4] == "NOT MET")
    not_run = sum(1 for r in rows if r[4] == "not run")
    print(f"\n{met} met, {missed} not met, {not_run} not run")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
