#!/usr/bin/python3
"""Lists every text the player reads in the scenes and templates: each Text component, by file and
object path, one a line, tab-separated (file, object path, key, text with newlines as \\n).

    scripts/list-texts.py [--lang CODE] [CONTENT_DIR]      (default: English, the repository's content/)

The text is the one strings/CODE.json gives the key, else English's (marked "(en) " in front), so a
translator sees where each text shows and what is left to do. A Text written out without a key
shows "-" as its key. Texts the game writes itself (the score's thousands separator, the pause's
banner) have keys in strings/en.json and no object.
"""
import argparse
import json
import pathlib
import sys


def objects(nodes, prefix):
    for node in nodes:
        if not isinstance(node, dict):
            continue
        name = node.get("name", node.get("template", "?"))
        path = f"{prefix}/{name}" if prefix else name
        yield path, node
        yield from objects(node.get("children", []), path)


def table(root, code):
    try:
        return json.loads((root / "strings" / f"{code}.json").read_text())
    except (OSError, ValueError):
        return {}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--lang", default="en")
    parser.add_argument("content", nargs="?",
                        default=str(pathlib.Path(__file__).resolve().parent.parent / "content"))
    args = parser.parse_args()
    root = pathlib.Path(args.content)
    english, chosen = table(root, "en"), table(root, args.lang)
    files = sorted(list(root.glob("scenes/*.json")) + list(root.glob("templates/*.json")))
    for file in files:
        try:
            data = json.loads(file.read_text())
        except ValueError as e:
            print(f"{file}: not JSON ({e})", file=sys.stderr)
            continue
        if not isinstance(data, dict):
            continue
        roots = data.get("objects") or ([data["root"]] if isinstance(data.get("root"), dict) else [])
        for path, node in objects(roots, ""):
            for component in node.get("components", []):
                if not (isinstance(component, dict) and component.get("type") == "Text"):
                    continue
                given = component.get("text", "")
                if isinstance(given, dict):
                    key = str(given.get("key", "?"))
                    text = chosen[key] if key in chosen else "(en) " + str(english.get(key, "?"))
                else:
                    key, text = "-", str(given)
                text = text.replace("\n", "\\n")
                print(f"{file.relative_to(root.parent)}\t{path}\t{key}\t{text}")


if __name__ == "__main__":
    main()
