#!/usr/bin/env bash
# Runs the shipped scenes headless and compares their traces and end-of-run dumps with a saved set,
# byte for byte (a trace saved with one `anim` line per write is compared by scripts/trace-merged.py:
# every other line byte for byte, the writes once merged).
#   scripts/trace-check.sh save DIR    record the set into DIR
#   scripts/trace-check.sh check DIR   record into a fresh folder and diff against DIR
# The set: scenes 0..4 for 60 s of game time each, and the bot from the title until its goal.
# Same flags and seed every time, an empty in-memory store, the texts in English whatever the
# machine's locale. VEZU=path/to/vezu overrides the binary; VEZU_LANG=cs records another language.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-}
dir=${2:-}
if [[ "$mode" != save && "$mode" != check ]] || [[ -z "$dir" ]]; then
    echo "usage: $0 save|check DIR" >&2
    exit 64
fi
vezu=${VEZU:-build/vezu}
lang=${VEZU_LANG:-en}
[[ -x "$vezu" ]] || { echo "$vezu is missing: run make build first" >&2; exit 1; }

record() {
    local out=$1
    mkdir -p "$out"
    for n in 0 1 2 3 4; do
        "$vezu" --headless --scene "$n" --seconds 60 --seed 1 --store :memory: --lang "$lang" \
            --trace "$out/scene$n.jsonl" --dump "$out/scene$n.dump.json" >"$out/scene$n.out" 2>&1 || echo "scene $n exit $?" >>"$out/exits"
    done
    "$vezu" --headless --autoplay --seed 1 --store :memory: --lang "$lang" --trace "$out/autoplay.jsonl" \
        --dump "$out/autoplay.dump.json" >"$out/autoplay.out" 2>&1 || echo "autoplay exit $?" >>"$out/exits"
    touch "$out/exits"
}

if [[ "$mode" == save ]]; then
    record "$dir"
    echo "saved $(ls "$dir"/*.jsonl | wc -l) traces and dumps in $dir"
    exit 0
fi

fresh=$(mktemp -d)
trap 'rm -rf "$fresh"' EXIT
record "$fresh"
status=0
for f in "$dir"/*.jsonl "$dir"/*.dump.json "$dir"/exits; do
    name=$(basename "$f")
    if cmp -s "$f" "$fresh/$name"; then
        echo "same      $name ($(wc -l <"$f") lines)"
    elif [[ "$name" == *.jsonl ]] && said=$(python3 scripts/trace-merged.py "$f" "$fresh/$name"); then
        # A set saved before animation writes were merged: the same once merged.
        echo "merged    $name: $said"
    else
        echo "DIFFERENT $name"
        diff "$f" "$fresh/$name" | head -20 || true
        status=1
    fi
done
exit $status
