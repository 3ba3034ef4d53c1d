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
                    "damage": mean([r["damage_total"] for r in sel]),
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


# Her health at the start of a life: damage is judged in lives' worth of it.
HEROINE_HEALTH = 100


def targets(rows, runs, seeds):
    """Each target of the design as (what, figure, band, met). A figure has a band with a floor and a
    ceiling: a level can fail by being too easy as well as by being too hard."""
    def row(level, d, p):
        return next(r for r in rows if r["level"] == level and r["difficulty"] == d and r["profile"] == p)

    def band(low, high, unit=""):
        return f"{low}{unit} .. {high}{unit}"

    most = seeds // 2 + 1
    checks = []
    for level in STORY_LEVELS:
        r = row(level, "normal", "competent")
        checks.append((f"competent, normal, level {level}: finishes (three in four at least)",
                       f"{r['finished']} of {r['runs']}", band(-(-r["runs"] * 3 // 4), r["runs"]),
                       r["finished"] * 4 >= r["runs"] * 3))
        # Hurt in every run and by more than a scratch, but not by more lives' worth of health than
        # the level's fights allow her to heal between (a longer level, more fights: 1 + 2 per level).
        hurt = r["damage"] / HEROINE_HEALTH
        ceiling = 1.0 + 2.0 * level
        checks.append((f"competent, normal, level {level}: hurt in every run, damage in lives' health (mean)",
                       f"{r['hurt']} of {r['runs']} hurt, {hurt:.2f} lives", band(0.5, ceiling),
                       r["hurt"] == r["runs"] and 0.5 <= hurt <= ceiling))
    # A seed counts when the novice died at least once in level 2 or in level 3: most seeds, but a
    # beginner who never gets through is one the normal difficulty has lost.
    died = sum(1 for s in range(1, seeds + 1)
               if any(r["deaths"] > 0 for r in runs if r["profile"] == "novice" and r["difficulty"] == "normal"
                      and r["level"] in (2, 3) and r["seed"] == s))
    checks.append(("novice, normal: dies at least once in level 2 or 3", f"{died} of {seeds} seeds",
                   band(most, seeds), most <= died <= seeds))
    for level in (2, 3):
        r = row(level, "normal", "novice")
        checks.append((f"novice, normal, level {level}: deaths per run (mean)", f"{r['deaths']:.2f}",
                       band(0.5, 2.5), 0.5 <= r["deaths"] <= 2.5))
    for level in STORY_LEVELS:
        r = row(level, "casual", "novice")
        checks.append((f"novice, casual, level {level}: finishes most, and is hurt in most",
                       f"{r['finished']} finished, {r['hurt']} hurt of {r['runs']}", band(most, r["runs"]),
                       r["finished"] >= most and r["hurt"] >= most))
    # The human player: normal difficulty should cost it a life now and then in the later levels,
    # never most of its runs.
    for level in (2, 3):
        r = row(level, "normal", "human")
        checks.append((f"human, normal, level {level}: dies at least once", f"{r['died']} of {r['runs']}",
                       band(1, r["runs"] // 2), 1 <= r["died"] <= r["runs"] // 2))
    # Survival: more runs finished the easier the difficulty, and among equals no more deaths.
    for level in STORY_LEVELS:
        for p in PROFILES:
            by = [(row(level, d, p)["finished"], -row(level, d, p)["deaths"]) for d in DIFFICULTIES]
            checks.append((f"{p}, level {level}: survival rises from normal to easier to casual",
                           " / ".join(f"{f} finished, {-d:.2f} deaths" for f, d in by), "ordered",
                           by[0] <= by[1] <= by[2]))
    return checks


def hit_delays(runs):
    """By enemy kind, over the story levels at normal difficulty: how long after an enemy entered its
    attack state its hit on her landed (the time she had to see it coming)."""
    by_kind = {}
    for r in runs:
        if r["level"] in STORY_LEVELS and r["difficulty"] == "normal":
            for kind, delays in r.get("hit_delay", {}).items():
                by_kind.setdefault(kind, []).extend(delays)

    def at(values, q):
        return values[int(q * (len(values) - 1))]
    rows = []
    for kind in sorted(by_kind):
        d = sorted(by_kind[kind])
        rows.append((kind, len(d), f"{at(d, 0.1):.2f}", f"{at(d, 0.5):.2f}", f"{at(d, 0.9):.2f}"))
    return rows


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
    html.append(table(["target", "figure", "band", "met"],
                      [(c, f, b, "yes" if ok else "no") for c, f, b, ok in checks]))
    html.append("<h2>Levels 1-3</h2>")
    html.append(table(["level", "difficulty", "profile", "runs", "finished", "hurt", "died at least once",
                       "deaths (mean)", "kills (mean)", "game seconds (mean)"],
                      [(r["level"], r["difficulty"], r["profile"], r["runs"], r["finished"], r["hurt"], r["died"],
                        f"{r['deaths']:.2f}", f"{r['kills']:.1f}", f"{r['seconds']:.0f}") for r in rows]))
    html.append(plot_health(runs))
    html.append(plot_waves(runs))
    html.append(plot_deaths(runs))
    html.append(plot_damage(runs))
    html.append("<h2>From an attack's start to its hit (levels 1-3, normal, every profile)</h2>")
    html.append(table(["enemy kind", "hits", "10% within s", "median s", "90% within s"], hit_delays(runs)))
    html.append("<h2>Endless level</h2>")
    html.append(table(["difficulty", "profile", "runs", "deaths (mean)", "seconds per life (mean)", "best score"],
                      [(e["difficulty"], e["profile"], e["runs"], f"{e['deaths']:.2f}", f"{e['survived']:.0f}",
                        e["best"]) for e in endless]))
    html.append(plot_endless(runs))
    html.append("</body></html>")
    with open(os.path.join(args.out, "report.html"), "w") as f:
        f.write("\n".join(html))
    for c, fig, b, ok in checks:
        print(f"{'ok ' if ok else 'NO '} {c}: {fig} (band {b})")
    for kind, hits, low, median, high in hit_delays(runs):
        print(f"hit delay {kind}: {hits} hits, median {median} s (10% {low} s, 90% {high} s)")
    print(f"balance: {len(runs)} runs in {elapsed:.0f} s; {os.path.join(args.out, 'report.html')}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
