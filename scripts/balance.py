#!/usr/bin/env python3
"""The balance runs: the bot plays levels 1-3 headless over seeds x difficulties x profiles, and
the endless level for thirty minutes a run, in parallel processes. Writes one JSON line per run to
runs.jsonl, the figures of the targets to summary.json and a report, report.html, with its plots
and tables inline (readable on its own). With --baseline FILE (a runs.jsonl or summary.json of an
earlier run) the report shows the change of every figure.

    python3 scripts/balance.py --bin build/vezu --out build/balance --jobs 6 [--baseline FILE]
"""

import argparse
import base64
import io
import json
import os
import stat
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
from matplotlib.collections import PolyCollection  # noqa: E402

DIFFICULTIES = ["normal", "easier", "casual"]
PROFILES = ["competent", "novice", "human"]
STORY_LEVELS = [1, 2, 3]
ENDLESS_LEVEL = 4
# Long enough for the competent bot to fall now and then: backing off to heal must cost something.
ENDLESS_SECONDS = 1800
COLOURS = {"competent": "tab:blue", "novice": "tab:red", "human": "tab:green"}


def run_one(binary, level, seed, difficulty, profile, workdir, content=None):
    out = os.path.join(workdir, f"l{level}_s{seed}_{difficulty}_{profile}.jsonl")
    cmd = [binary, "--headless", "--quiet", "--store", ":memory:", "--scene", str(level), "--seed", str(seed),
           "--difficulty", difficulty, "--autoplay"]
    if profile != "competent":
        cmd.append(profile)
    if level == ENDLESS_LEVEL:
        cmd += ["--seconds", str(ENDLESS_SECONDS)]
    if content:
        cmd += ["--content", content]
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


def quantile(values, q):
    """The q-quantile of sorted values, by linear interpolation."""
    if not values:
        return 0.0
    k = q * (len(values) - 1)
    lo = int(k)
    hi = min(lo + 1, len(values) - 1)
    return values[lo] + (values[hi] - values[lo]) * (k - lo)


def bands_over_time(series, step):
    """Per time step, the median and the 10-90% band over the series ([t, value] lists) that still
    run at that time; each series holds its last value until its next sample."""
    end = max((pts[-1][0] for pts in series if pts), default=0.0)
    ts, med, low, high = [], [], [], []
    t = 0.0
    while t <= end:
        values = []
        for pts in series:
            if not pts or pts[-1][0] < t or pts[0][0] > t:
                continue
            k = max(i for i, (at, _) in enumerate(pts) if at <= t)
            values.append(pts[k][1])
        if values:
            values.sort()
            ts.append(t)
            med.append(quantile(values, 0.5))
            low.append(quantile(values, 0.1))
            high.append(quantile(values, 0.9))
        t += step
    return ts, med, low, high


def plot_health(runs):
    fig, axes = plt.subplots(1, len(STORY_LEVELS), figsize=(15, 3.6), sharey=True)
    for ax, level in zip(axes, STORY_LEVELS):
        for profile in PROFILES:
            series = [r["health"] for r in select(runs, level=level, difficulty="normal", profile=profile)
                      if r["health"]]
            ts, med, low, high = bands_over_time(series, 2.0)
            if not ts:
                continue
            ax.fill_between(ts, low, high, color=COLOURS[profile], alpha=0.18, lw=0)
            ax.plot(ts, med, color=COLOURS[profile], lw=1.4, label=profile)
        ax.set_title(f"level {level}, normal")
        ax.set_xlabel("game seconds")
        ax.set_ylim(-0.05, 1.05)
    axes[0].set_ylabel("health (share of full)")
    axes[0].legend(loc="lower left")
    return figure_html(fig, "Her health over time at normal difficulty: the median over the seeds (line) and "
                            "the band from the 10% to the 90% run (shade), over the runs still going at "
                            "that time.")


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


def wave_names(runs, level):
    names = []
    for r in select(runs, level=level):
        for w in r["waves"]:
            if w["wave"] not in names:
                names.append(w["wave"])
    return names


def plot_wave_damage(runs):
    fig, axes = plt.subplots(1, len(STORY_LEVELS), figsize=(15, 3.6))
    width = 0.8 / len(PROFILES)
    for ax, level in zip(axes, STORY_LEVELS):
        names = wave_names(runs, level)
        for j, profile in enumerate(PROFILES):
            sel = select(runs, level=level, difficulty="normal", profile=profile)
            means = [mean([w.get("damage", 0) for r in sel for w in r["waves"] if w["wave"] == n]) for n in names]
            ax.bar([i + (j - (len(PROFILES) - 1) / 2) * width for i in range(len(names))], means, width,
                   color=COLOURS[profile], label=profile)
        ax.set_xticks(range(len(names)))
        ax.set_xticklabels(names, rotation=20)
        ax.set_title(f"level {level}, normal")
        ax.set_ylabel("damage taken (mean)")
    axes[0].legend()
    return figure_html(fig, "Damage she took in each fight at normal difficulty, mean over every try of every "
                            "seed that saw the fight through (a fight she fell in counts in the next try).")


def damage_per_minute(runs, level, difficulty, profile):
    """Damage a minute of fighting: the fights seen through, their damage over their length."""
    waves = [w for r in select(runs, level=level, difficulty=difficulty, profile=profile) for w in r["waves"]]
    seconds = sum(w["seconds"] for w in waves)
    return 60.0 * sum(w.get("damage", 0) for w in waves) / seconds if seconds > 0 else 0.0


def plot_falls(runs):
    levels = STORY_LEVELS + [ENDLESS_LEVEL]
    fig, axes = plt.subplots(1, len(levels), figsize=(18, 4.6))
    for ax, level in zip(axes, levels):
        sel = select(runs, level=level)
        floor = next((r["floor"] for r in sel if r.get("floor")), [])
        if floor:
            ax.add_collection(PolyCollection(floor, facecolors="#e4e4e4", edgecolors="#c8c8c8", linewidths=0.4))
        xs, zs = [], []
        # The rarest falls last, on top.
        for profile in ("novice", "human", "competent"):
            falls = [f for r in sel if r["profile"] == profile for f in r.get("deaths_at", [])]
            xs += [f["x"] for f in falls]
            zs += [f["z"] for f in falls]
            ax.scatter([f["x"] for f in falls], [f["z"] for f in falls], color=COLOURS[profile],
                       s=22 if profile == "competent" else 10, alpha=0.9 if profile == "competent" else 0.5,
                       label=profile)
        # The arena, not the whole ground the mesh covers: a margin around where she fell.
        reach = max([30.0] + [abs(v) + 4.0 for v in xs + zs])
        ax.set_xlim(-reach, reach)
        ax.set_ylim(-reach, reach)
        ax.set_aspect("equal")
        ax.set_title(f"level {level}" + (" (endless)" if level == ENDLESS_LEVEL else ""))
        ax.set_xlabel("x (m)")
    axes[0].set_ylabel("z (m)")
    axes[0].legend(loc="lower left")
    return figure_html(fig, "Where she fell, every difficulty and seed, on each level's floor plan seen from "
                            "above (the walkable surface of its nav mesh, grey).")


def plot_endless_time(runs):
    fig, axes = plt.subplots(1, 3, figsize=(15, 3.6))
    for profile in PROFILES:
        sel = [r for r in runs if r["level"] == ENDLESS_LEVEL and r["profile"] == profile and r.get("timeline")]
        if not sel:
            continue
        alive = [[(p[0], p[1]) for p in r["timeline"]] for r in sel]
        score = [[(p[0], p[3]) for p in r["timeline"]] for r in sel]
        # Damage a minute over the last 30 s at each sample.
        rate = []
        for r in sel:
            pts = r["timeline"]
            rate.append([(pts[k][0], 60.0 * (pts[k][2] - pts[max(0, k - 6)][2]) / max(1e-9, pts[k][0] - pts[max(0, k - 6)][0]))
                         for k in range(1, len(pts))])
        for ax, series in zip(axes, (alive, rate, score)):
            ts, med, low, high = bands_over_time(series, 10.0)
            ax.fill_between(ts, low, high, color=COLOURS[profile], alpha=0.18, lw=0)
            ax.plot(ts, med, color=COLOURS[profile], lw=1.4, label=profile)
    for ax, label in zip(axes, ("enemies alive", "damage taken a minute (last 30 s)", "score of the life")):
        ax.set_xlabel("game seconds")
        ax.set_ylabel(label)
    axes[0].legend()
    return figure_html(fig, "Endless level over time: median over the seeds (line) and the 10-90% band "
                            "(shade) of the enemies alive, the damage she takes a minute and the score of "
                            "her current life (it starts again from 0 after each death).")


def plot_endless(runs):
    fig, ax = plt.subplots(figsize=(8, 4.5))
    for r in select(runs, level=ENDLESS_LEVEL):
        xs = [l["seconds"] for l in r["lives"]]
        ys = [l["score"] for l in r["lives"]]
        ax.scatter(xs, ys, color=COLOURS[r["profile"]], alpha=0.5, s=18)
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
    # The endless level has no difficulty panel: one set of runs per profile.
    for p in PROFILES:
        sel = select(runs, level=ENDLESS_LEVEL, profile=p)
        lives = [l for r in sel for l in r["lives"]]
        endless.append({"profile": p, "runs": len(sel),
                        "deaths": mean([r["deaths"] for r in sel]),
                        "per_half_hour": mean([r["deaths"] * 1800.0 / r["seconds"] for r in sel if r["seconds"] > 0]),
                        "died": sum(r["deaths"] > 0 for r in sel),
                        "survived": mean([l["seconds"] for l in lives]),
                        "best": max([r["score"] for r in sel], default=0),
                        "score": mean([r["score"] for r in sel]),
                        "seconds": mean([r["seconds"] for r in sel]),
                        "backing_off": mean([r.get("backing_off", 0.0) * 1800.0 / r["seconds"] for r in sel
                                             if r["seconds"] > 0])})
    return rows, endless


# Her health at the start of a life: damage is judged in lives' worth of it.
HEROINE_HEALTH = 100


def targets(rows, endless, runs, seeds):
    """Each target of the design as (what, figure, band, met, value): `value` is the figure as one
    number, for the comparison with a baseline. A figure has a band with a floor and a ceiling: a
    level can fail by being too easy as well as by being too hard."""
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
                       r["finished"] * 4 >= r["runs"] * 3, r["finished"]))
        # Hurt in every run and by more than a scratch, but not by more lives' worth of health than
        # the level's fights allow her to heal between (a longer level, more fights: 1 + 2 per level).
        hurt = r["damage"] / HEROINE_HEALTH
        ceiling = 1.0 + 2.0 * level
        checks.append((f"competent, normal, level {level}: hurt in every run, damage in lives' health (mean)",
                       f"{r['hurt']} of {r['runs']} hurt, {hurt:.2f} lives", band(0.5, ceiling),
                       r["hurt"] == r["runs"] and 0.5 <= hurt <= ceiling, round(hurt, 2)))
    # A seed counts when the novice died at least once in level 2 or in level 3: most seeds, but a
    # beginner who never gets through is one the normal difficulty has lost.
    died = sum(1 for s in range(1, seeds + 1)
               if any(r["deaths"] > 0 for r in runs if r["profile"] == "novice" and r["difficulty"] == "normal"
                      and r["level"] in (2, 3) and r["seed"] == s))
    checks.append(("novice, normal: dies at least once in level 2 or 3", f"{died} of {seeds} seeds",
                   band(most, seeds), most <= died <= seeds, died))
    # A novice that finishes level 2 in only 6-14 of 20 runs (below) keeps dying in the others until
    # the bot's ten minutes are up: a mean of one to four and a half deaths. Level 3 stops it more
    # often still (it is where the competent bot falls too), but no more than once in 85 s of its
    # ten minutes.
    for level, low, high in ((2, 1.0, 4.5), (3, 2.0, 7.0)):
        r = row(level, "normal", "novice")
        checks.append((f"novice, normal, level {level}: deaths per run (mean)", f"{r['deaths']:.2f}",
                       band(low, high), low <= r["deaths"] <= high, round(r["deaths"], 2)))
    for level in STORY_LEVELS:
        r = row(level, "casual", "novice")
        checks.append((f"novice, casual, level {level}: finishes most, and is hurt in most",
                       f"{r['finished']} finished, {r['hurt']} hurt of {r['runs']}", band(most, r["runs"]),
                       r["finished"] >= most and r["hurt"] >= most, r["finished"]))
    # The human player: normal difficulty should cost it a life now and then in level 2. Level 3 is
    # to stop it in 6-16 of 20 runs (it finishes 4-14 of them, below), and a run it does not finish
    # is one it died in: it dies in at least six, and may die in every one.
    for level, low, high in ((2, 1, seeds // 2), (3, 6, seeds)):
        r = row(level, "normal", "human")
        checks.append((f"human, normal, level {level}: dies at least once", f"{r['died']} of {r['runs']}",
                       band(low, high), low <= r["died"] <= high, r["died"]))
    # Survival: more runs finished the easier the difficulty, and among equals no more deaths.
    for level in STORY_LEVELS:
        for p in PROFILES:
            by = [(row(level, d, p)["finished"], -row(level, d, p)["deaths"]) for d in DIFFICULTIES]
            checks.append((f"{p}, level {level}: survival rises from normal to easier to casual",
                           " / ".join(f"{f} finished, {-d:.2f} deaths" for f, d in by), "ordered",
                           by[0] <= by[1] <= by[2], 1 if by[0] <= by[1] <= by[2] else 0))
    # The fights read: a blow gives her time to see it coming, and the competent bot, who watches for
    # them, mostly does not stand in them.
    for kind, hits, attacks, share, median in melee_shares(runs):
        checks.append((f"{kind}: median seconds from attack start to hit", f"{median:.2f}", band(0.3, 1.0),
                       0.3 <= median <= 1.0, round(median, 2)))
        checks.append((f"{kind}: share of melee attacks that land on the competent bot, normal",
                       f"{hits} of {attacks}", band(0, 60, "%"), attacks > 0 and hits <= 0.6 * attacks,
                       round(100.0 * share, 1)))
    r = row(3, "normal", "competent")
    checks.append(("competent, normal, level 3: dies at least once", f"{r['died']} of {r['runs']}",
                   band(3, r["runs"]), r["died"] >= 3, r["died"]))
    r = row(2, "normal", "novice")
    checks.append(("novice, normal, level 2: finishes", f"{r['finished']} of {r['runs']}",
                   band(6, 14), 6 <= r["finished"] <= 14, r["finished"]))
    for level, low, high in ((1, 15, seeds), (3, 4, 14)):
        r = row(level, "normal", "human")
        checks.append((f"human, normal, level {level}: finishes", f"{r['finished']} of {r['runs']}",
                       band(low, high), low <= r["finished"] <= high, r["finished"]))
    for level in STORY_LEVELS:
        for p in PROFILES:
            r = row(level, "casual", p)
            floor = -(-r["runs"] * 9 // 10)
            checks.append((f"{p}, casual, level {level}: finishes (nine in ten at least)",
                           f"{r['finished']} of {r['runs']}", band(floor, r["runs"]), r["finished"] >= floor,
                           r["finished"]))
    # Backing off to heal is a choice with a cost: in half an hour of the endless level the competent
    # bot falls at least once on average, but lives five minutes at least.
    e = next((e for e in endless if e["profile"] == "competent"), None)
    if e is not None and e["runs"] > 0:
        checks.append((f"competent, endless: deaths per {ENDLESS_SECONDS // 60} minutes (mean)",
                       f"{e['per_half_hour']:.2f} ({e['died']} of {e['runs']} runs fell)", band(1, 6),
                       1.0 <= e["per_half_hour"] <= 6.0, round(e["per_half_hour"], 2)))
    # The guards go about their rounds for a while before they notice her, even when she walks
    # straight at them, and notice her before she is upon them.
    waits = sorted(r["noticed"] for r in runs if r["level"] in (2, 3) and r["difficulty"] == "normal"
                   and r.get("noticed") is not None)
    if waits:
        median = quantile(waits, 0.5)
        checks.append(("levels 2-3, normal: seconds the guards go about their rounds before they notice her "
                       "(median)", f"{median:.2f}", band(1.0, 8.0), 1.0 <= median <= 8.0, round(median, 2)))
    # The Boss's fight differs from run to run: its length over the competent bot's seeds.
    lengths = sorted(w["seconds"] for r in select(runs, level=3, difficulty="normal", profile="competent")
                     for w in r["waves"] if w["wave"] == "boss")
    if lengths:
        spread = quantile(lengths, 0.9) - quantile(lengths, 0.1)
        checks.append(("competent, normal, level 3: boss fight length, 10% to 90% of the seeds (s)",
                       f"{quantile(lengths, 0.1):.1f} .. {quantile(lengths, 0.9):.1f}, spread {spread:.1f}",
                       band(1, 30), 1.0 <= spread <= 30.0, round(spread, 1)))
    return checks


def melee_shares(runs):
    """By melee kind, over the story levels at normal difficulty: the competent bot's hits taken and
    the attacks begun, the share that landed, and the median delay of the hits over every profile."""
    rows = []
    delays = {k: float(m) for k, _, _, m, _ in hit_delays(runs)}
    kinds = sorted({k for r in runs if r["level"] in STORY_LEVELS for k in r.get("melee_attacks", {})})
    for kind in kinds:
        sel = [r for r in runs if r["level"] in STORY_LEVELS and r["difficulty"] == "normal"
               and r["profile"] == "competent"]
        hits = sum(len(r.get("hit_delay", {}).get(kind, [])) for r in sel)
        attacks = sum(r.get("melee_attacks", {}).get(kind, 0) for r in sel)
        rows.append((kind, hits, attacks, hits / attacks if attacks else 0.0, delays.get(kind, 0.0)))
    return rows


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


# A baseline is outside input: a file of an earlier run, or anything else by mistake.
BASELINE_LIMIT = 512 * 1024 * 1024
RUN_KEYS = ("level", "seed", "difficulty", "profile", "finished", "deaths", "damage_total", "waves")


def read_baseline(path):
    """The figures of an earlier run, from its summary.json or its runs.jsonl: (figures, None), or
    (None, why not) when the file cannot be read as either."""
    try:
        # Not blocking on a FIFO or a device: only a regular file is read.
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    except OSError as e:
        return None, e.strerror or str(e)
    try:
        info = os.fstat(fd)
        if not stat.S_ISREG(info.st_mode):
            return None, "not a regular file"
        if info.st_size > BASELINE_LIMIT:
            return None, f"larger than {BASELINE_LIMIT // (1024 * 1024)} MB"
        with os.fdopen(fd, "rb") as f:
            fd = None
            data = f.read(BASELINE_LIMIT + 1)
    except OSError as e:
        return None, e.strerror or str(e)
    finally:
        if fd is not None:
            os.close(fd)
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as e:
        return None, f"not UTF-8 text (byte {e.start})"
    try:
        whole = json.loads(text)
    except ValueError:
        whole = None
    # A runs.jsonl of one run is one JSON object too: a run has a level, a summary has not.
    if isinstance(whole, dict) and "level" not in whole:
        figures = whole.get("figures")
        if not isinstance(figures, dict) or not all(isinstance(k, str) and isinstance(v, (int, float))
                                                    for k, v in figures.items()):
            return None, "a JSON object without a \"figures\" object of numbers"
        return figures, None
    runs = []
    for number, line in enumerate(text.splitlines(), 1):
        if not line.strip():
            continue
        try:
            r = json.loads(line)
        except ValueError as e:
            return None, f"line {number}: not JSON ({e.msg})"
        missing = [k for k in RUN_KEYS if not isinstance(r, dict) or k not in r]
        if missing:
            return None, f"line {number}: no field \"{missing[0]}\""
        r.setdefault("seconds", 0)
        r.setdefault("lives", [])
        r.setdefault("score", 0)
        r.setdefault("kills", 0)
        runs.append(r)
    if not runs:
        return None, "no runs in it"
    try:
        seeds = len({r["seed"] for r in runs if r["level"] in STORY_LEVELS})
        rows, endless = summary(runs)
        return figures_of(targets(rows, endless, runs, seeds)), None
    except (KeyError, TypeError, ValueError, StopIteration) as e:
        return None, f"runs without the figures of a balance run ({type(e).__name__}: {e})"


def figures_of(checks):
    return {c[0]: c[4] for c in checks}


def comparison(checks, base):
    rows = []
    for what, _, _, _, value in checks:
        before = base.get(what)
        if before is None:
            rows.append((what, "-", value, "new"))
        else:
            change = value - before
            rows.append((what, before, value, f"{change:+.2f}".rstrip("0").rstrip(".") if change else "0"))
    return rows


def table(headers, rows):
    head = "".join(f"<th>{escape(h)}</th>" for h in headers)
    body = "".join("<tr>" + "".join(f"<td>{escape(str(c))}</td>" for c in row) + "</tr>" for row in rows)
    return f"<table><tr>{head}</tr>{body}</table>"


def self_test():
    """The baseline reader on files a user may name by mistake: each is refused with its reason, or
    read for its figures; nothing blocks (a FIFO with no writer) and nothing raises."""
    problems = []
    good_run = {"level": 1, "seed": 1, "difficulty": "normal", "profile": "competent", "finished": True,
                "deaths": 0, "damage_total": 120, "waves": [], "seconds": 80, "damage": {}, "kills": 8}
    with tempfile.TemporaryDirectory(prefix="vezu_baseline_") as d:
        def write(name, data):
            path = os.path.join(d, name)
            with open(path, "wb") as f:
                f.write(data)
            return path
        fifo = os.path.join(d, "fifo")
        os.mkfifo(fifo)
        cases = [
            ("missing file", os.path.join(d, "none.jsonl"), "No such file"),
            ("a folder", d, "not a regular file"),
            ("a FIFO", fifo, "not a regular file"),
            ("a device", "/dev/zero", "not a regular file"),
            ("empty", write("empty.jsonl", b""), "no runs"),
            ("not UTF-8", write("bin.jsonl", b"\xff\xfe{"), "not UTF-8"),
            ("a broken line", write("broken.jsonl", (json.dumps(good_run) + "\n{\"level\": 1,\n").encode()),
             "line 2: not JSON"),
            ("a line without a field", write("field.jsonl", json.dumps({"level": 1}).encode()), "line 1: no field"),
            ("a summary without figures", write("s.json", b'{"seeds": 20}'), "without a \"figures\""),
            ("a summary with a text figure", write("t.json", b'{"figures": {"a": "1"}}'), "without a \"figures\""),
            ("a summary", write("ok.json", b'{"figures": {"a": 1, "b": 2.5}}'), None),
            ("runs", write("ok.jsonl", (json.dumps(good_run) + "\n").encode()), None),
        ]
        for what, path, expect in cases:
            try:
                figures, why = read_baseline(path)
            except Exception as e:  # noqa: BLE001 - any escape is the fault under test
                problems.append(f"{what}: raised {type(e).__name__}: {e}")
                continue
            if expect is None and (why is not None or not figures):
                problems.append(f"{what}: not read ({why})")
            elif expect is not None and (why is None or expect not in why):
                problems.append(f"{what}: expected a reason with {expect!r}, got {why!r}")
        figures, _ = read_baseline(os.path.join(d, "ok.jsonl"))
        if figures and figures.get("competent, normal, level 1: finishes (three in four at least)") != 1:
            problems.append(f"runs: the finishes figure is not the one run's ({figures})")
    for p in problems:
        print(f"balance self-test: {p}")
    print(f"balance self-test: {len(problems)} problems")
    return 1 if problems else 0


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--bin", default="build/vezu")
    ap.add_argument("--out", default="build/balance")
    ap.add_argument("--jobs", type=int, default=6)
    ap.add_argument("--seeds", type=int, default=20)
    # A quick look while tuning: only some levels, difficulties or profiles (the report's other
    # figures then count no runs).
    ap.add_argument("--levels", type=lambda v: [int(x) for x in v.split(",")], default=STORY_LEVELS + [ENDLESS_LEVEL])
    ap.add_argument("--difficulties", type=lambda v: v.split(","), default=DIFFICULTIES)
    ap.add_argument("--profiles", type=lambda v: v.split(","), default=PROFILES)
    # Another content folder with the same binary: the figures of content before a change.
    ap.add_argument("--content", default=None)
    # An earlier run's runs.jsonl or summary.json: the report shows the change of every figure.
    ap.add_argument("--baseline", default=None)
    # Checks the baseline reader alone, without a run.
    ap.add_argument("--self-test", action="store_true")
    args = ap.parse_args()
    if args.self_test:
        return self_test()

    base, why = (None, None)
    if args.baseline:
        base, why = read_baseline(args.baseline)
        if why:
            print(f"balance: baseline {args.baseline}: {why}; the report has no comparison")

    os.makedirs(args.out, exist_ok=True)
    started = time.monotonic()
    # The endless level has no difficulty panel: its runs would repeat at every difficulty.
    endless_difficulty = "normal" if "normal" in args.difficulties else args.difficulties[0]
    jobs = [(level, seed, d, p) for level in args.levels
            for d in (args.difficulties if level != ENDLESS_LEVEL else [endless_difficulty])
            for p in args.profiles for seed in range(1, args.seeds + 1)]
    # The longest runs first, so that the pool does not end on one of them.
    jobs.sort(key=lambda j: j[0] != ENDLESS_LEVEL)
    with tempfile.TemporaryDirectory(prefix="vezu_balance_") as work:
        with ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            runs = list(pool.map(lambda j: run_one(args.bin, *j, work, args.content), jobs))
    with open(os.path.join(args.out, "runs.jsonl"), "w") as f:
        for r in runs:
            f.write(json.dumps(r) + "\n")

    rows, endless = summary(runs)
    checks = targets(rows, endless, runs, args.seeds)
    with open(os.path.join(args.out, "summary.json"), "w") as f:
        json.dump({"seeds": args.seeds, "endless_seconds": ENDLESS_SECONDS, "figures": figures_of(checks)}, f,
                  indent=1)
        f.write("\n")
    elapsed = time.monotonic() - started

    html = ["<!doctype html><html><head><meta charset='utf-8'><title>Vezu balance</title><style>",
            "body{font-family:sans-serif;margin:2em;max-width:1400px}table{border-collapse:collapse;margin:1em 0}",
            "td,th{border:1px solid #ccc;padding:3px 8px;text-align:right}th{background:#eee}",
            "figure{margin:1.5em 0}img{max-width:100%}.ok{color:green}.no{color:#b00}</style></head><body>",
            "<h1>Vezu balance report</h1>",
            f"<p>{len(runs)} bot runs: levels 1-3 with {args.seeds} seeds x {len(DIFFICULTIES)} difficulties x "
            f"{len(PROFILES)} profiles, and the endless level for {ENDLESS_SECONDS // 60} minutes per run "
            f"({args.seeds} seeds x {len(PROFILES)} profiles); {args.jobs} processes, {elapsed:.0f} s.</p>",
            "<h2>Targets</h2>"]
    html.append(table(["target", "figure", "band", "met"],
                      [(c, f, b, "yes" if ok else "no") for c, f, b, ok, _ in checks]))
    if args.baseline:
        html.append("<h2>Against the baseline</h2>")
        if why:
            html.append(f"<p>Baseline {escape(args.baseline)}: {escape(why)}; no comparison.</p>")
        else:
            html.append(f"<p>Baseline: {escape(args.baseline)}. Each target's figure as one number (finishes, "
                        "deaths, lives' health, seconds, percent; 1 or 0 for an order held or not).</p>")
            html.append(table(["target", "baseline", "now", "change"], comparison(checks, base)))
    html.append("<h2>Levels 1-3</h2>")
    html.append(table(["level", "difficulty", "profile", "runs", "finished", "hurt", "died at least once",
                       "deaths (mean)", "kills (mean)", "game seconds (mean)", "damage a minute of fight"],
                      [(r["level"], r["difficulty"], r["profile"], r["runs"], r["finished"], r["hurt"], r["died"],
                        f"{r['deaths']:.2f}", f"{r['kills']:.1f}", f"{r['seconds']:.0f}",
                        f"{damage_per_minute(runs, r['level'], r['difficulty'], r['profile']):.0f}")
                       for r in rows]))
    html.append(plot_health(runs))
    html.append(plot_waves(runs))
    html.append(plot_wave_damage(runs))
    html.append(plot_deaths(runs))
    html.append(plot_damage(runs))
    html.append(plot_falls(runs))
    html.append("<h2>From an attack's start to its hit (levels 1-3, normal, every profile)</h2>")
    html.append(table(["enemy kind", "hits", "10% within s", "median s", "90% within s"], hit_delays(runs)))
    html.append(f"<h2>Endless level, {ENDLESS_SECONDS // 60} minutes a run</h2>")
    html.append(table(["profile", "runs", "runs with a death", "deaths (mean)", "seconds per life (mean)",
                       "best score", "score of the best life (mean)", "seconds backing off per 30 minutes (mean)"],
                      [(e["profile"], e["runs"], e["died"], f"{e['deaths']:.2f}", f"{e['survived']:.0f}", e["best"],
                        f"{e['score']:.0f}", f"{e['backing_off']:.0f}") for e in endless]))
    html.append(plot_endless_time(runs))
    html.append(plot_endless(runs))
    html.append("</body></html>")
    with open(os.path.join(args.out, "report.html"), "w") as f:
        f.write("\n".join(html))
    for c, fig, b, ok, _ in checks:
        print(f"{'ok ' if ok else 'NO '} {c}: {fig} (band {b})")
    for kind, hits, low, median, high in hit_delays(runs):
        print(f"hit delay {kind}: {hits} hits, median {median} s (10% {low} s, 90% {high} s)")
    for kind, hits, attacks, share, _ in melee_shares(runs):
        print(f"melee {kind}: {hits} of {attacks} attacks landed on the competent bot ({share:.0%})")
    if base is not None:
        changed = [r for r in comparison(checks, base) if r[3] not in ("0", "new")]
        print(f"balance: against {args.baseline}: {len(changed)} figures changed")
    print(f"balance: {len(runs)} runs in {elapsed:.0f} s; {os.path.join(args.out, 'report.html')}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
