#!/usr/bin/python3
"""Lists every text the player reads that lives in content: each Text component, by file and
object path, one a line, tab-separated (file, object path, text with newlines as \\n).

    scripts/list-texts.py [CONTENT_DIR]      (default: the repository's content/)

For translators: the object path is what a script's "click" or a Text.set_text call names too.
"""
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


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent / "content")
    for file in sorted(root.rglob("*.json")):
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
                if isinstance(component, dict) and component.get("type") == "Text":
                    text = str(component.get("text", "")).replace("\n", "\\n")
                    print(f"{file.relative_to(root.parent)}\t{path}\t{text}")


if __name__ == "__main__":
    main()
