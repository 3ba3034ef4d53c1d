#!/usr/bin/env python3
"""The balance runs: the bot plays levels 1-3 headless over seeds x difficulties x profiles, and
the endless level for ten minutes each, in parallel processes. Writes one JSON line per run to
runs.jsonl and a report, report.html, with its plots and tables inline (readable on its own).

    python3 scripts/balance.py --bin build/vezu --out build/balance --jobs 6
"""

import argparse
import base64
import io
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor
from html import escape

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

DIFFICULTIES = ["normal", "easier", "casual"]
PROFILES = ["competent", "novice", "human"]
STORY_LEVELS = [1, 2, 3]
ENDLESS_LEVEL = 4
ENDLESS_SECONDS = 600
COLOURS = {"competent": "tab:blue", "novice": "tab:red", "human": "tab:green"}


def run_one(binary, level, seed, difficulty, profile, workdir):
    out = os.path.join(workdir, f"l{level}_s{seed}_{difficulty}_{profile}.jsonl")
    cmd = [binary, "--headless", "--quiet", "--store", ":memory:", "--scene", str(level), "--seed", str(seed),
           "--difficulty", difficulty, "--autoplay"]
    if profile != "competent":
        cmd.append(profile)
    if level == ENDLESS_LEVEL:
        cmd += ["--seconds", str(ENDLESS_SECONDS)]
    cmd += ["--balance-out", out]
    done = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    # Exit 1 is a level the bot did not finish in time: still a run to count.
    if done.returncode not in (0, 1) or not os.path.exists(out):
        raise RuntimeError(f"{' '.join(cmd)}: exit {done.returncode}: {done.stderr.strip()}")
    with open(out) as f:
        return json.loads(f.readline())


def figure_html(fig, caption):
    buf = io.BytesIO()
    fig.savefig(buf, format="png", dpi=90, bbox_inches="tight")
    plt.close(fig)
    data = base64.b64encode(buf.getvalue()).decode("ascii")
    return f'<figure><img src="data:image/png;base64,{data}"><figcaption>{escape(caption)}</figcaption></figure>'


def select(runs, **keys):
    return [r for r in runs if all(r[k] == v for k, v in keys.items())]


def mean(values):
    return statistics.fmean(values) if values else 0.0


def plot_health(runs):
    fig, axes = plt.subplots(1, len(STORY_LEVELS), figsize=(15, 3.6), sharey=True)
    for ax, level in zip(axes, STORY_LEVELS):
        for profile in PROFILES:
            for k, r in enumerate(select(runs, level=level, difficulty="normal", profile=profile)):
                if not r["health"]:
                    continue
                t, h = zip(*r["health"])
                ax.plot(t, h, color=COLOURS[profile], alpha=0.25, lw=0.8, label=profile if k == 0 else None)
        ax.set_title(f"level {level}, normal")
        ax.set_xlabel("game seconds")
        ax.set_ylim(-0.05, 1.05)
    axes[0].set_ylabel("health (share of full)")
    axes[0].legend(loc="lower left")
    return figure_html(fig, "Her health over time, every seed at normal difficulty (a drop to 0 is a death; "
                            "the level then restarts).")


def plot_waves(runs):
    fig, axes = plt.subplots(1, len(STORY_LEVELS), figsize=(15, 3.6))
    for ax, level in zip(axes, STORY_LEVELS):
        names = []
        for r in select(runs, level=level):
            for w in r["waves"]:
                if w["wave"] not in names:
                    names.append(w["wave"])
        width = 0.8 / len(PROFILES)
        for j, profile in enumerate(PROFILES):
            means = []
            for name in names:
                times = [w["seconds"] for r in select(runs, level=level, difficulty="normal", profile=profile)
                         for w in r["waves"] if w["wave"] == name]
                means.append(mean(times))
            ax.bar([i + (j - (len(PROFILES) - 1) / 2) * width for i in range(len(names))], means, width, color=COLOURS[profile],
                   label=profile)
        ax.set_xticks(range(len(names)))
        ax.set_xticklabels(names, rotation=20)
        ax.set_title(f"level {level}, normal")
        ax.set_ylabel("seconds (mean)")
    axes[0].legend()
    return figure_html(fig, "Time per wave at normal difficulty: from the first enemy of the wave in play to the "
                            "last one down, mean over every try of every seed.")


def plot_deaths(runs):
    fig, axes = plt.subplots(1, len(STORY_LEVELS), figsize=(15, 3.6), sharey=True)
    width = 0.8 / len(PROFILES)
    for ax, level in zip(axes, STORY_LEVELS):
        for j, profile in enumerate(PROFILES):
            means = [mean([r["deaths"] for r in select(runs, level=level, difficulty=d, profile=profile)])
                     for d in DIFFICULTIES]
            ax.bar([i + (j - (len(PROFILES) - 1) / 2) * width for i in range(3)], means, width, color=COLOURS[profile], label=profile)
        ax.set_xticks(range(3))
        ax.set_xticklabels(DIFFICULTIES)
        ax.set_title(f"level {level}")
    axes[0].set_ylabel("deaths per run (mean)")
    axes[0].legend()
    return figure_html(fig, "Deaths per run by difficulty and profile.")


def plot_damage(runs):
    kinds = sorted({k for r in runs if r["level"] in STORY_LEVELS for k in r["damage"]})
    fig, axes = plt.subplots(1, len(STORY_LEVELS), figsize=(15, 3.6), sharey=True)
    width = 0.8 / len(PROFILES)
    for ax, level in zip(axes, STORY_LEVELS):
        for j, profile in enumerate(PROFILES):
            sel = select(runs, level=level, difficulty="normal", profile=profile)
            means = [mean([r["damage"].get(k, 0) for r in sel]) for k in kinds]
            ax.bar([i + (j - (len(PROFILES) - 1) / 2) * width for i in range(len(kinds))], means, width, color=COLOURS[profile],
                   label=profile)
        ax.set_xticks(range(len(kinds)))
        ax.set_xticklabels(kinds, rotation=20)
        ax.set_title(f"level {level}, normal")
    axes[0].set_ylabel("damage taken per run (mean)")
    axes[0].legend()
    return figure_html(fig, "Damage she took by the kind of enemy that dealt it, at normal difficulty.")


def plot_endless(runs):
    fig, ax = plt.subplots(figsize=(8, 4.5))
    markers = {"normal": "o", "easier": "s", "casual": "^"}
    for r in select(runs, level=ENDLESS_LEVEL):
        xs = [l["seconds"] for l in r["lives"]]
        ys = [l["score"] for l in r["lives"]]
        ax.scatter(xs, ys, color=COLOURS[r["profile"]], marker=markers[r["difficulty"]], alpha=0.5, s=18)
    for d, m in markers.items():
        ax.scatter([], [], color="grey", marker=m, label=d)
    for p, c in COLOURS.items():
        ax.scatter([], [], color=c, marker="o", label=p)
    ax.set_xlabel("seconds survived (one life)")
    ax.set_ylabel("score of that life")
    ax.legend()
    return figure_html(fig, f"Endless level: score against time survived, one point per life, over "
                            f"{ENDLESS_SECONDS // 60} minutes per run.")


def summary(runs):
    rows = []
    for level in STORY_LEVELS:
        for d in DIFFICULTIES:
            for p in PROFILES:
                sel = select(runs, level=level, difficulty=d, profile=p)
                rows.append({
                    "level": level, "difficulty": d, "profile": p, "runs": len(sel),
                    "finished": sum(r["finished"] for r in sel),
                    "hurt": sum(r["damage_total"] > 0 for r in sel),
                    "died": sum(r["deaths"] > 0 for r in sel),
                    "deaths": mean([r["deaths"] for r in sel]),
                    "kills": mean([r["kills"] for r in sel]),
                    "seconds": mean([r["seconds"] for r in sel]),
                })
    endless = []
    for d in DIFFICULTIES:
        for p in PROFILES:
            sel = select(runs, level=ENDLESS_LEVEL, difficulty=d, profile=p)
            lives = [l for r in sel for l in r["lives"]]
            endless.append({"difficulty": d, "profile": p, "runs": len(sel),
                            "deaths": mean([r["deaths"] for r in sel]),
                            "survived": mean([l["seconds"] for l in lives]),
                            "best": max([r["score"] for r in sel], default=0)})
    return rows, endless


def targets(rows, runs, seeds):
    """Each target of the design as (what, figure, met)."""
    def row(level, d, p):
        return next(r for r in rows if r["level"] == level and r["difficulty"] == d and r["profile"] == p)

    most = seeds // 2 + 1
    checks = []
    for level in STORY_LEVELS:
        r = row(level, "normal", "competent")
        checks.append((f"competent, normal, level {level}: finishes in at least 15 of 20 seeds (three in four)",
                       f"{r['finished']} of {r['runs']}", r["finished"] * 4 >= r["runs"] * 3))
        checks.append((f"competent, normal, level {level}: takes damage in every run",
                       f"{r['hurt']} of {r['runs']}", r["hurt"] == r["runs"]))
    # A seed counts when the novice died at least once in level 2 or in level 3.
    died = sum(1 for s in range(1, seeds + 1)
               if any(r["deaths"] > 0 for r in runs if r["profile"] == "novice" and r["difficulty"] == "normal"
                      and r["level"] in (2, 3) and r["seed"] == s))
    checks.append(("novice, normal: dies at least once in level 2 or 3 in most seeds", f"{died} of {seeds} seeds",
                   died >= most))
    for level in STORY_LEVELS:
        r = row(level, "casual", "novice")
        checks.append((f"novice, casual, level {level}: finishes most", f"{r['finished']} of {r['runs']}",
                       r["finished"] >= most))
    # Survival: more runs finished the easier the difficulty, and among equals no more deaths.
    for level in STORY_LEVELS:
        for p in PROFILES:
            by = [(row(level, d, p)["finished"], -row(level, d, p)["deaths"]) for d in DIFFICULTIES]
            checks.append((f"{p}, level {level}: survival rises from normal to easier to casual",
                           " / ".join(f"{f} finished, {-d:.2f} deaths" for f, d in by), by[0] <= by[1] <= by[2]))
    return checks


def table(headers, rows):
    head = "".join(f"<th>{escape(h)}</th>" for h in headers)
    body = "".join("<tr>" + "".join(f"<td>{escape(str(c))}</td>" for c in row) + "</tr>" for row in rows)
    return f"<table><tr>{head}</tr>{body}</table>"


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--bin", default="build/vezu")
    ap.add_argument("--out", default="build/balance")
    ap.add_argument("--jobs", type=int, default=6)
    ap.add_argument("--seeds", type=int, default=20)
    args = ap.parse_args()

    os.makedirs(args.out, exist_ok=True)
    started = time.monotonic()
    jobs = [(level, seed, d, p) for level in STORY_LEVELS + [ENDLESS_LEVEL] for d in DIFFICULTIES
            for p in PROFILES for seed in range(1, args.seeds + 1)]
    with tempfile.TemporaryDirectory(prefix="vezu_balance_") as work:
        with ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            runs = list(pool.map(lambda j: run_one(args.bin, *j, work), jobs))
    with open(os.path.join(args.out, "runs.jsonl"), "w") as f:
        for r in runs:
            f.write(json.dumps(r) + "\n")

    rows, endless = summary(runs)
    checks = targets(rows, runs, args.seeds)
    elapsed = time.monotonic() - started

    html = ["<!doctype html><html><head><meta charset='utf-8'><title>Vezu balance</title><style>",
            "body{font-family:sans-serif;margin:2em;max-width:1400px}table{border-collapse:collapse;margin:1em 0}",
            "td,th{border:1px solid #ccc;padding:3px 8px;text-align:right}th{background:#eee}",
            "figure{margin:1.5em 0}img{max-width:100%}.ok{color:green}.no{color:#b00}</style></head><body>",
            "<h1>Vezu balance report</h1>",
            f"<p>{len(runs)} bot runs: levels 1-3 with {args.seeds} seeds x {len(DIFFICULTIES)} difficulties x "
            f"{len(PROFILES)} profiles, and the endless level for {ENDLESS_SECONDS // 60} minutes per run; "
            f"{args.jobs} processes, {elapsed:.0f} s.</p>", "<h2>Targets</h2>"]
    html.append(table(["target", "figure", "met"],
                      [(c, f, "yes" if ok else "no") for c, f, ok in checks]))
    html.append("<h2>Levels 1-3</h2>")
    html.append(table(["level", "difficulty", "profile", "runs", "finished", "hurt", "died at least once",
                       "deaths (mean)", "kills (mean)", "game seconds (mean)"],
                      [(r["level"], r["difficulty"], r["profile"], r["runs"], r["finished"], r["hurt"], r["died"],
                        f"{r['deaths']:.2f}", f"{r['kills']:.1f}", f"{r['seconds']:.0f}") for r in rows]))
    html.append(plot_health(runs))
    html.append(plot_waves(runs))
    html.append(plot_deaths(runs))
    html.append(plot_damage(runs))
    html.append("<h2>Endless level</h2>")
    html.append(table(["difficulty", "profile", "runs", "deaths (mean)", "seconds per life (mean)", "best score"],
                      [(e["difficulty"], e["profile"], e["runs"], f"{e['deaths']:.2f}", f"{e['survived']:.0f}",
                        e["best"]) for e in endless]))
    html.append(plot_endless(runs))
    html.append("</body></html>")
    with open(os.path.join(args.out, "report.html"), "w") as f:
        f.write("\n".join(html))
    for c, fig, ok in checks:
        print(f"{'ok ' if ok else 'NO '} {c}: {fig}")
    print(f"balance: {len(runs)} runs in {elapsed:.0f} s; {os.path.join(args.out, 'report.html')}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
