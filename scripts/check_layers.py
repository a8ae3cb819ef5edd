#!/usr/bin/python3
"""Checks the direction of every `#include "…"` under src/, and that engines neither ask nor read globally.

The layers, lowest first: platform → platform/ui → engines and services → kit → pages → app. A file may
include its own layer and those below it, never one above. A page may include the pages of its own feature
(the first folder under src/) and no other feature's page; pages share pieces through the kit. Nothing under src/
includes the stand-ins or sample builders of tools/dev ("standins/…", "fixtures/…").

An engine (or service) opens no dialog and reads no global settings: its code (comments and string literals
aside) names no `FileChooser` and calls no `Preferences::shared()`. Pages ask and hand the answer in; whoever
builds an engine hands it the `Preferences&` it keeps.

Work goes off the GUI thread as a job of the one job service the application hands in (platform/JobService.h),
which quitting cancels and waits for: no code runs `QtConcurrent::run` on Qt's global pool or reaches for
`QThreadPool::globalInstance()` (a store handed one of the service's pools may run on that pool).

Usage: check_layers.py SOURCE_DIR   (exit 1 and one line per violation when any is found)
"""

import pathlib
import re
import sys

PLATFORM, PLATFORM_UI, ENGINE, KIT, PAGE, APP = range(6)
LAYER_NAMES = ["platform", "platform/ui", "engine", "kit", "page", "app"]

# Folder prefixes (relative to src/), most specific first.
LAYERS = [
    ("platform/ui/", PLATFORM_UI),
    ("platform/", PLATFORM),
    ("kit/", KIT),
    ("app/", APP),
    ("onboarding/", PAGE),
    ("settings/ui/", PAGE),
    ("system/ui/", PAGE),
    ("reactions/ui/", PAGE),
    ("download/ui/", PAGE),
    ("image/ui/", PAGE),
    ("pdf/ui/", PAGE),
    ("settings/", ENGINE),
    ("system/", ENGINE),
    ("reactions/", ENGINE),
    ("download/engine/", ENGINE),
    ("pdf/core/", ENGINE),
    ("pdf/conversion/", ENGINE),
    ("image/", ENGINE),
]

# The sensor daemon is plain C++ with its own build; the application shares only its bus names.
SKIPPED = ("helper/",)

# Includes that cross a line on purpose: (including file, included file) → why.
EXCEPTIONS = {}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)

# Comments, string and character literals (raw strings too), which the engine check reads past.
NOT_CODE = re.compile(
    r'R"(?P<delimiter>[^ ()\\\t\n]{0,16})\(.*?\)(?P=delimiter)"'
    r'|"(?:\\.|[^"\\\n])*"'
    r"|'(?:\\.[^'\n]*|[^'\\\n])'"
    r"|//[^\n]*"
    r"|/\*.*?\*/",
    re.DOTALL)

# What an engine must not name in its code: (pattern, what to do instead).
ENGINE_FORBIDDEN = [
    (re.compile(r"\b\w*FileChooser\b"), "uses FileChooser in an engine (the page asks and hands the choice in)"),
    (re.compile(r"\bPreferences\s*::\s*shared\b"),
     "calls Preferences::shared() in an engine (take the Preferences& from whoever builds it)"),
]


# What no file names in its code, the job service aside.
EVERYWHERE_FORBIDDEN = [
    (re.compile(r"\bQtConcurrent\s*::\s*run\s*\((?!\s*&?\s*[\w.>-]*[Pp]ool\w*\s*(?:\(\s*\))?\s*,)"),
     "runs work on Qt's global pool (run it as a job of the handed-in JobService)"),
    (re.compile(r"\bQThreadPool\s*::\s*globalInstance\b"),
     "uses Qt's global pool (run it as a job of the handed-in JobService)"),
]
JOB_SERVICE = ("platform/JobService.h", "platform/JobService.cpp")


def code_only(text):
    """The text with comments and literals blanked out; line breaks stay where they were."""
    return NOT_CODE.sub(lambda match: "\n" * match.group(0).count("\n"), text)


def forbidden_uses(source, text, rules):
    code = code_only(text)
    problems = []
    for pattern, message in rules:
        for match in pattern.finditer(code):
            line = code.count("\n", 0, match.start()) + 1
            problems.append(f"{source}:{line}: {message}")
    return sorted(problems, key=lambda problem: int(problem.split(":")[1]))


def layer_of(path):
    for prefix, layer in LAYERS:
        if path.startswith(prefix):
            return layer
    return None


def feature_of(path):
    return path.split("/", 1)[0]


def check(src):
    problems = []
    for file in sorted(src.rglob("*")):
        if file.suffix not in (".h", ".cpp", ".inc") or not file.is_file():
            continue
        source = file.relative_to(src).as_posix()
        if source.startswith(SKIPPED):
            continue
        own = layer_of(source)
        if own is None:
            problems.append(f"{source}: in no layer (add its folder to scripts/check_layers.py)")
            continue
        text = file.read_text(encoding="utf-8", errors="replace")
        rules = (ENGINE_FORBIDDEN if own == ENGINE else []) + ([] if source in JOB_SERVICE else EVERYWHERE_FORBIDDEN)
        problems.extend(forbidden_uses(source, text, rules))
        for match in INCLUDE.finditer(text):
            included = match.group(1)
            line = text.count("\n", 0, match.start()) + 1
            if included.startswith(("standins/", "fixtures/")):
                problems.append(f"{source}:{line}: includes {included}, a stand-in or sample builder of tools/dev")
                continue
            if not (src / included).exists() and not included.endswith(".h.in"):
                continue  # generated (platform/BuildInfo.h) or a header beside the file
            if (source, included) in EXCEPTIONS:
                continue
            if included == "helper/HelperBusNames.h":
                continue
            target = layer_of(included)
            if target is None:
                continue
            if target > own:
                problems.append(
                    f"{source}:{line}: includes {included} ({LAYER_NAMES[target]}) from a lower layer "
                    f"({LAYER_NAMES[own]})")
            elif own == PAGE and target == PAGE and feature_of(source) != feature_of(included):
                problems.append(f"{source}:{line}: a {feature_of(source)} page includes {included}, "
                                f"a page of {feature_of(included)}")
    return problems


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    src = pathlib.Path(sys.argv[1]) / "src"
    problems = check(src)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} violation(s) of the layers")
        return 1
    print("includes follow the layers; engines ask no FileChooser and read no Preferences::shared(); "
          "no work runs on Qt's global pool")
    return 0


if __name__ == "__main__":
    sys.exit(main())
