#!/usr/bin/python3
"""Checks content files against the game's JSON Schemas with a standard validator (jsonschema).

    scripts/validate-content.py [--vezu build/vezu] [--content content] [FILE...]

The schemas come fresh from `vezu --schema`; which schema a file takes comes from the editor's
mapping in .vscode/settings.json, so the mapping is checked too: every JSON file of the content
folder must be mapped. Without FILE arguments every content file is checked. Prints one line per
problem and exits 1 when there is any.

    scripts/validate-content.py --self-test

also loads, for a table of small faults made in copies of shipped files, both the schema and the
game's own loader, and fails unless both refuse each one (so the two cannot drift apart).

Beyond the schemas it checks the texts: every {"key": ...} of a Text names a key of
strings/en.json, every other language's table holds only keys of en.json, and no Text of the
scenes and templates writes a player's text out (only digits, which the game writes over, may
stand as they are).
"""
import argparse
import copy
import fnmatch
import json
import pathlib
import shutil
import subprocess
import sys
import tempfile

import jsonschema

REPO = pathlib.Path(__file__).resolve().parent.parent


def write_schemas(vezu, out):
    subprocess.run([vezu, "--schema", str(out)], check=True, stdout=subprocess.DEVNULL)


def mapping(schema_dir):
    """(glob below the repository, validator) pairs from the editor's settings."""
    settings = json.loads((REPO / ".vscode" / "settings.json").read_text())
    pairs = []
    for entry in settings["json.schemas"]:
        schema = json.loads((schema_dir / pathlib.Path(entry["url"]).name).read_text())
        jsonschema.Draft7Validator.check_schema(schema)
        validator = jsonschema.Draft7Validator(schema)
        for pattern in entry["fileMatch"]:
            pairs.append((pattern.lstrip("/"), validator))
    return pairs


def validator_for(pairs, relative):
    for pattern, validator in pairs:
        if fnmatch.fnmatch(relative, pattern):
            return validator
    return None


def problems_of(pairs, relative, document):
    validator = validator_for(pairs, relative)
    if validator is None:
        return [f"{relative}: no schema is mapped to it in .vscode/settings.json"]
    out = []
    for error in sorted(validator.iter_errors(document), key=lambda e: list(e.absolute_path)):
        pointer = "/" + "/".join(str(p) for p in error.absolute_path)
        out.append(f"{relative}: {pointer}: {error.message[:300]}")
    return out


def content_files(content):
    # The loader skips names beginning with "." (editors' copies); so does this.
    return sorted(p for p in content.rglob("*.json") if not any(part.startswith(".") for part in p.parts))


# Small faults, each in a copy of a shipped file: (what, file below content/, change, loader's words).
def _fog_as_text(d):
    d["objects"][0]["children"][0]["components"][0]["fog_end"] = "far"


def _first_component(d, type_name):
    def walk(objects):
        for o in objects:
            for c in o.get("components", []):
                if c["type"] == type_name:
                    return c
            found = walk(o.get("children", []))
            if found is not None:
                return found
        return None

    return walk(d["objects"])


def _texts(node, where):
    """(pointer, value) of every Text's text below a content document, overrides included."""
    if isinstance(node, dict):
        if node.get("type") == "Text" and "text" in node:
            yield where + "/text", node["text"]
        for key, value in node.items():
            if isinstance(key, str) and key.endswith(":Text.text"):
                yield where + "/" + key.replace("~", "~0").replace("/", "~1"), value
            yield from _texts(value, where + "/" + str(key).replace("~", "~0").replace("/", "~1"))
    elif isinstance(node, list):
        for k, value in enumerate(node):
            yield from _texts(value, f"{where}/{k}")


def text_problems(content, documents):
    """Problems of the texts: `documents` maps "content/..." names to parsed files."""
    out = []
    base = documents.get("content/strings/en.json")
    keys = set(base) if isinstance(base, dict) else set()
    for relative, document in documents.items():
        if relative.startswith("content/strings/") and relative != "content/strings/en.json":
            if base is None:
                out.append(f"{relative}: there is no content/strings/en.json for it to translate")
            elif isinstance(document, dict):
                out += [f"{relative}: /{k}: no such key in content/strings/en.json" for k in document
                        if k not in keys]
        if not (relative.startswith("content/scenes/") or relative.startswith("content/templates/")):
            continue
        for pointer, value in _texts(document, ""):
            if isinstance(value, dict):
                key = value.get("key")
                if isinstance(key, str) and key not in keys:
                    out.append(f"{relative}: {pointer}/key: no key \"{key}\" in content/strings/en.json")
            elif isinstance(value, str) and value.strip() and not value.replace(" ", "").isdigit():
                out.append(f"{relative}: {pointer}: the player's text {value[:40]!r} is written out; "
                           "put it in content/strings/en.json and give {\"key\": ...}")
    return out


FAULTS = [
    ("a number field given a text", "scenes/title.json", _fog_as_text, "fog_end"),
    ("a number outside its designer range", "scenes/title.json",
     lambda d: _first_component(d, "Text").__setitem__("size", 20000), "outside"),
    ("a field the component does not have", "scenes/title.json",
     lambda d: _first_component(d, "Text").__setitem__("colour_of_text", [1, 1, 1]), "colour_of_text"),
    ("an unknown component type", "scenes/title.json",
     lambda d: d["objects"][0]["components"].append({"type": "MGR_Nothing"}), "MGR_Nothing"),
    ("an enumeration by a name it does not have", "scenes/title.json",
     lambda d: _first_component(d, "Text").__setitem__("align", "middle-ish"), "middle-ish"),
    ("a reference that is not a path", "scenes/title.json",
     lambda d: _first_component(d, "MGR_UI").__setitem__("pnl_instructions", 7), "pnl_instructions"),
    ("an object name with a slash", "scenes/title.json",
     lambda d: d["objects"][0].__setitem__("name", "Scene/Two"), "/"),
    ("a template instance with components", "scenes/level1.json",
     lambda d: next(o for o in _all_objects(d["objects"]) if "template" in o).__setitem__("components", []),
     "components"),
    ("a cue wave that does not exist", "audio/cues.json",
     lambda d: next(c for c in d["cues"].values() if "patch" in c)["patch"].__setitem__("wave", "piano"), "piano"),
    ("a clip track driving a property and a field", "clips/doors.json",
     lambda d: d["clips"][0]["tracks"][0].update({"property": "position", "component": "PanelGroup"}), "property"),
    ("a controller state of no length", "controllers/rain.json",
     lambda d: d["states"][0].__setitem__("length", 0), "length"),
    ("a web address that is not text", "settings.json", lambda d: d.__setitem__("website", 3), "website"),
    ("an override key without its field", "templates/guard_brawler.json",
     lambda d: d["root"]["overrides"].__setitem__("Body:MGR_Enemy", 1), "PATH:TYPE.FIELD"),
    ("a string table text that is not a text", "strings/en.json",
     lambda d: d.__setitem__("title.logo", 7), "title.logo"),
    ("a string table key that is no key", "strings/en.json",
     lambda d: d.__setitem__("Title Logo", "VEZU"), "Title Logo"),
    ("a text key of no form", "scenes/title.json",
     lambda d: _first_component(d, "Text").__setitem__("text", {"name": "title.logo"}), "key"),
]

# Faults of the texts that the schemas cannot see (they know no keys): the text check above and
# the loader must both refuse them.
TEXT_FAULTS = [
    ("a Text naming a key the table lacks", "scenes/title.json",
     lambda d: _first_component(d, "Text").__setitem__("text", {"key": "title.levle1"}), "title.levle1"),
    ("a translation with a key English lacks", "strings/cs.json",
     lambda d: d.__setitem__("title.logoo", "VEZU"), "title.logoo"),
]


def _all_objects(objects):
    for o in objects:
        yield o
        yield from _all_objects(o.get("children", []))


def self_test(vezu, pairs):
    failures = []
    for what, relative, change, words in FAULTS + TEXT_FAULTS:
        with tempfile.TemporaryDirectory(prefix="vezu-fault-") as scratch:
            content = pathlib.Path(scratch) / "content"
            shutil.copytree(REPO / "content", content)
            document = json.loads((content / relative).read_text())
            bad = copy.deepcopy(document)
            change(bad)
            (content / relative).write_text(json.dumps(bad, indent=2))
            if (what, relative, change, words) in TEXT_FAULTS:
                documents = {"content/" + str(p.relative_to(content)): json.loads(p.read_text())
                             for p in content_files(content)}
                if not text_problems(content, documents):
                    failures.append(f"{what} ({relative}): the text check takes it")
            elif not problems_of(pairs, "content/" + relative, bad):
                failures.append(f"{what} ({relative}): the schema takes it")
            run = subprocess.run([vezu, "--headless", "--store", ":memory:", "--frames", "0", "--content",
                                  str(content)], capture_output=True, text=True)
            if run.returncode != 2 or words not in run.stderr:
                failures.append(f"{what} ({relative}): the loader said {run.returncode} {run.stderr.strip()!r}")
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--vezu", default=str(REPO / "build" / "vezu"))
    parser.add_argument("--content", default=str(REPO / "content"))
    parser.add_argument("--self-test", action="store_true")
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()
    content = pathlib.Path(args.content).resolve()
    with tempfile.TemporaryDirectory(prefix="vezu-schema-") as scratch:
        schema_dir = pathlib.Path(scratch) / "schema"
        write_schemas(args.vezu, schema_dir)
        pairs = mapping(schema_dir)
        files = [pathlib.Path(f).resolve() for f in args.files] or content_files(content)
        problems = []
        documents = {}
        for path in files:
            if not path.is_relative_to(content):
                problems.append(f"{path}: not below the content folder {content} (see --content)")
                continue
            relative = "content/" + str(path.relative_to(content))
            try:
                document = json.loads(path.read_text())
            except (OSError, ValueError) as e:
                problems.append(f"{relative}: {e}")
                continue
            problems += problems_of(pairs, relative, document)
            documents[relative] = document
        # The text check reads the tables even when only some files were named.
        for path in content_files(content):
            relative = "content/" + str(path.relative_to(content))
            if relative.startswith("content/strings/") and relative not in documents:
                try:
                    documents[relative] = json.loads(path.read_text())
                except (OSError, ValueError):
                    pass
        problems += text_problems(content, documents)
        if args.self_test:
            problems += self_test(args.vezu, pairs)
    for p in problems:
        print(p)
    print(f"validate-content: {len(files)} files checked, {len(problems)} problem(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
