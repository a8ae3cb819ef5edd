#!/usr/bin/python3
"""scripts/check_layers.py run on small source trees made in a temporary folder.

Usage: check_layers_test.py PATH_TO_check_layers.py
"""

import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECK = None  # set from the command line

ENGINE_HEADER = """#pragma once
namespace tolvane {
class Preferences;
class Engine {
public:
    explicit Engine(Preferences& preferences);
};
}
"""

# An engine as it should be: the Preferences& handed in; the forbidden names only in comments and literals.
CLEAN_ENGINE = r'''#include "pdf/core/Engine.h"
#include "platform/Preferences.h"

// Pages ask the FileChooser and hand the choice in; nothing here calls Preferences::shared().
/* Nor here: FileChooser::shared(),
   Preferences::shared() */
namespace tolvane {
Engine::Engine(Preferences& preferences)
{
    const char* note = "FileChooser and Preferences::shared() in a string";
    const auto raw = uR"(a raw string with " and // and FileChooser)"_s;
    const char quote = '"';
    (void)preferences;
}
}
'''

PAGE = """#include "platform/Choosers.h"
#include "platform/Preferences.h"

void ask()
{
    tolvane::FileChooser::shared().openFile({});
    tolvane::Preferences::shared().remove({});
}
"""


def make_tree(root, files):
    src = root / "src"
    for name in ("platform/Preferences.h", "platform/Choosers.h", "pdf/ui/Page.h", "pdf/core/Engine.h"):
        path = src / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(ENGINE_HEADER if name == "pdf/core/Engine.h" else "#pragma once\n")
    (src / "pdf/ui/Page.cpp").write_text(PAGE)
    for name, text in files.items():
        path = src / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)


def run_check(files):
    with tempfile.TemporaryDirectory() as folder:
        make_tree(pathlib.Path(folder), files)
        done = subprocess.run([sys.executable, CHECK, folder], capture_output=True, text=True, check=False)
        return done.returncode, done.stdout.splitlines()


class EngineUses(unittest.TestCase):
    def test_a_clean_tree_passes(self):
        # A page may ask the chooser and read the shared preferences; the engine only mentions them.
        code, lines = run_check({"pdf/core/Engine.cpp": CLEAN_ENGINE})
        self.assertEqual(code, 0, lines)
        self.assertTrue(lines[-1].startswith("includes follow the layers"), lines)

    def test_each_use_in_an_engine_folder_is_one_line(self):
        cases = [
            # (file, text, expected lines)
            ("pdf/core/Folder.cpp",
             '#include "platform/Preferences.h"\n\nQString f()\n{\n'
             '    return *tolvane::Preferences::shared().stringValue(key);\n}\n',
             ["pdf/core/Folder.cpp:5: calls Preferences::shared() in an engine"]),
            ("download/engine/Ask.cpp",
             '#include "platform/Choosers.h"\nvoid f(tolvane::FileChooser& chooser);\n'
             'void g() { tolvane::FileChooser::shared().chooseFolder({}); }\n',
             ["download/engine/Ask.cpp:2: uses FileChooser in an engine",
              "download/engine/Ask.cpp:3: uses FileChooser in an engine"]),
            ("image/Controller.h", "class ScriptedFileChooser;\nauto& p = Preferences :: shared();\n",
             ["image/Controller.h:1: uses FileChooser in an engine",
              "image/Controller.h:2: calls Preferences::shared() in an engine"]),
            ("settings/Store.cpp", "// a comment\nconst char* s = \"x\"; auto& p = Preferences::shared();\n",
             ["settings/Store.cpp:2: calls Preferences::shared() in an engine"]),
        ]
        for name, text, expected in cases:
            with self.subTest(name):
                code, lines = run_check({"pdf/core/Engine.cpp": CLEAN_ENGINE, name: text})
                self.assertEqual(code, 1, lines)
                found = [line for line in lines if line.startswith(name)]
                self.assertEqual([line.split(" (")[0] for line in found], expected, lines)
                self.assertEqual(lines[-1], f"{len(expected)} violation(s) of the layers")

    def test_work_on_the_global_pool_is_one_line_in_any_folder(self):
        text = ('auto a = QtConcurrent::run(work);\n'
                'auto b = QtConcurrent::run(&m_pool, work);\n'
                'auto c = QtConcurrent::run(jobs.pool(), work);\n'
                'auto d = QtConcurrent :: run([] { return 1; });\n'
                'QThreadPool::globalInstance()->start(task);\n'
                '// QtConcurrent::run(work) in a comment\n')
        for name in ("download/ui/View.cpp", "image/Controller.cpp", "kit/Thing.cpp"):
            with self.subTest(name):
                code, lines = run_check({"pdf/core/Engine.cpp": CLEAN_ENGINE, name: text})
                self.assertEqual(code, 1, lines)
                self.assertEqual([line.split(" (")[0] for line in lines if line.startswith(name)],
                                 [f"{name}:1: runs work on Qt's global pool", f"{name}:4: runs work on Qt's global pool",
                                  f"{name}:5: uses Qt's global pool"], lines)
        # The job service itself runs its jobs with QtConcurrent.
        code, lines = run_check({"pdf/core/Engine.cpp": CLEAN_ENGINE, "platform/JobService.h": text})
        self.assertEqual(code, 0, lines)

    def test_the_ui_folders_of_an_engine_feature_are_pages(self):
        code, lines = run_check({"image/ui/View.cpp": PAGE, "system/ui/Banner.cpp": PAGE})
        self.assertEqual(code, 0, lines)

    def test_includes_are_still_checked_beside(self):
        code, lines = run_check({"pdf/core/Engine.cpp": '#include "pdf/ui/Page.h"\n'
                                                        'auto& p = Preferences::shared();\n'})
        self.assertEqual(code, 1, lines)
        self.assertCountEqual(lines[:2], [
            "pdf/core/Engine.cpp:2: calls Preferences::shared() in an engine (take the Preferences& from whoever "
            "builds it)",
            "pdf/core/Engine.cpp:1: includes pdf/ui/Page.h (page) from a lower layer (engine)",
        ])


if __name__ == "__main__":
    if len(sys.argv) < 2:
        print(__doc__)
        sys.exit(2)
    CHECK = sys.argv.pop(1)
    unittest.main()
