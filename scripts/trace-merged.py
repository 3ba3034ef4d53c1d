#!/usr/bin/env python3
"""Compares a trace written one `anim` line per write with one written merged.

    scripts/trace-merged.py OLD.jsonl NEW.jsonl

Every other line must be the same text, in the same order. The writes of OLD, grouped by frame and
object, must be NEW's merged writes once the writes that change nothing are taken out: a bool,
float or reset of the value the parameter last had (the first write of a parameter against its
default: false, 0), or a reset of a trigger that a transition may have taken. Prints what merged and exits 0, or the first difference and exits 1.
"""
import json
import sys


def split(path):
    others, writes = [], {}
    with open(path, encoding="utf-8") as f:
        for n, text in enumerate(f, 1):
            line = json.loads(text)
            if line.get("ev") != "anim":
                others.append((n, text))
                continue
            key = (line["f"], line["id"])
            entries = line["writes"] if "writes" in line else [
                {"param": line["param"], "op": line["op"], "value": line["value"]}]
            writes.setdefault(key, []).extend(
                dict(w, obj=line["obj"]) for w in entries)
    return others, writes


def main():
    old_path, new_path = sys.argv[1:3]
    old_others, old_writes = split(old_path)
    new_others, new_writes = split(new_path)
    for (n, a), (m, b) in zip(old_others, new_others):
        if a != b:
            print(f"line {n} of {old_path} / {m} of {new_path} differ:\n  {a.strip()}\n  {b.strip()}")
            return 1
    if len(old_others) != len(new_others):
        print(f"{len(old_others)} other lines against {len(new_others)}")
        return 1
    held = {}  # (id, param) -> value
    old_lines = sum(len(v) for v in old_writes.values())
    dropped = consumed = 0
    for key in sorted(set(old_writes) | set(new_writes)):
        new = new_writes.get(key, [])
        j = 0
        for w in old_writes.get(key, []):
            at = (key[1], w["param"])
            before = held.get(at, False if isinstance(w["value"], bool) else 0)
            held[at] = w["value"]
            if j < len(new) and new[j] == w:
                j += 1
                continue
            if w["op"] != "trigger" and before == w["value"] and type(before) is type(w["value"]):
                dropped += 1
                continue
            # A trigger that a transition took (which no line shows) is clear again: resetting it
            # then changes nothing.
            if w["op"] == "reset" and before is True:
                consumed += 1
                continue
            print(f"frame {key[0]}, object {key[1]}: {w} is missing from {new}")
            return 1
        if j != len(new):
            print(f"frame {key[0]}, object {key[1]}: {new[j:]} were never written one by one")
            return 1
    print(f"merged: {old_lines} anim lines -> {len(new_writes)} lines; left out: {dropped} writes of the "
          f"value held, {consumed} resets of a trigger a transition took; {len(old_others)} other lines the same")
    return 0


if __name__ == "__main__":
    sys.exit(main())
