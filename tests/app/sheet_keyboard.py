#!/usr/bin/python3
"""Drives the tolvane program with the keyboard only, as a keyboard or screen-reader user does, on its own Xvfb
display with the openbox window manager, a private session bus (so no desktop portal: Qt's own file dialog) and its
own accessibility bus, and reads the keyboard focus over AT-SPI.

For every PDF tool sheet that takes one PDF: the sheet opens with the focus on a control of its body, Return presses
its Browse button, a file is chosen by typing its name into the file dialog, and then the focus is on a control of
the sheet's body (never its close button) and Tab reaches the sheet's action. In Merge PDFs, two PDFs chosen at once
and then Return write the merged file.
Every process it starts leads a process group and is stopped by its PID (tests/app/atspi_walk.py's helpers).

usage: sheet_keyboard.py TOLVANE [--only TITLE] [--budget SECONDS]
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_walk  # noqa: E402
from atspi_walk import Environment, Reader, Stopped, minimal_pdf, start_process, stop_process  # noqa: E402

# The sheets of one PDF: the card's title (also the sheet window's title), the title of the sheet's action, and
# what makes the action possible on the way there (keys pressed, or text typed, where the focus reads that name,
# or that role and name).
ONE_PDF_SHEETS = [
    ("Compress PDF", "Compress", {}),
    ("Split PDF", "Split PDF", {}),
    ("PDF to Images", "Export", {}),
    ("Extract Pages", "Extract Selected Pages", {}),
    ("Password", "Add Password", {"New password": "type:secret", "Confirm password": "type:secret"}),
    ("Signature", None, {}),  # its action needs a placed signature first
    ("Reorder Pages", None, {}),  # its action needs a page moved first
    ("Rotate Pages", "Export Rotated PDF", {"Right 90°": "key:Return"}),
    ("Page Numbers", "Add Numbers", {}),
    ("Watermark", "Export Watermarked PDF", {"text:Text": "type:DRAFT"}),
    ("Remove Pages", "Remove", {"Page 1": "key:space"}),
    ("Crop Pages", "Export Cropped PDF", {}),
]


def titled(window, title):
    """Whether a window's title is `title` (the window system's also names the program after it)."""
    return window == title or window.startswith(title + " — ")


class Driver:
    """The program on the display: its accessibility tree, the focus it reports and the keys xdotool types."""

    def __init__(self, env, reader, pid):
        self.env = env
        self.reader = reader
        self.pid = pid
        self.focused = None
        Atspi = reader.Atspi
        self.listener = Atspi.EventListener.new(self._on_focus)
        self.listener.register("object:state-changed:focused")

    def _on_focus(self, event):
        try:
            if event.detail1 == 1 and event.source.get_process_id() == self.pid:
                self.focused = event.source
        except Exception:
            pass

    def keys(self, *names):
        for name in names:
            subprocess.run(["xdotool", "key", "--clearmodifiers", name], env=self.env.env, check=True)
            self.reader.pump(0.15)

    def type(self, text):
        subprocess.run(["xdotool", "type", "--delay", "30", text], env=self.env.env, check=True)
        self.reader.pump(0.3)

    def active_window_name(self):
        result = subprocess.run(["xdotool", "getactivewindow", "getwindowname"], env=self.env.env,
                                capture_output=True, text=True)
        return result.stdout.strip()

    def wait_active(self, name, seconds=15, present=True):
        """Waits until the active window is (or, with present False, is no longer) the one titled `name`."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if titled(self.active_window_name(), name) == present:
                return True
            self.reader.pump(0.1)
        return False

    def focus(self):
        """(name, role, window title) of the element that reports the focus."""
        element = self.focused
        if element is None:
            return None
        try:
            name, role = element.get_name() or "", element.get_role_name()
            window = element
            while window is not None and window.get_role_name() not in ("frame", "dialog", "window"):
                window = window.get_parent()
            return name, role, (window.get_name() if window is not None else "")
        except Exception:
            return None

    def focused_in_tree(self, app):
        found = []
        atspi_walk.walk(app, "", found)
        return [e["path"] for e in found if "focused" in e["states"]]

    def find(self, root, name, actionable=True, depth=0):
        """The first showing element named `name` (with a press action when `actionable`)."""
        if root is None or depth > 60:
            return None
        try:
            states = atspi_walk.states_of(root)
            if depth > 0 and "showing" not in states:
                return None
            if root.get_name() == name and (not actionable or atspi_walk.action_names(root)):
                return root
            for i in range(min(root.get_child_count(), 400)):
                found = self.find(root.get_child_at_index(i), name, actionable, depth + 1)
                if found is not None:
                    return found
        except Exception:
            return None
        return None

    def press(self, app, name, seconds=20):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            element = self.find(app, name)
            if element is not None:
                element.get_action_iface().do_action(0)
                self.reader.pump(0.3)
                return True
            self.reader.pump(0.3)
        return False

    def wait_focus(self, check, seconds=15):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.reader.pump(0.1)
            now = self.focus()
            if now is not None and check(now):
                return now
        return self.focus()

    def choose_in_file_dialog(self, sheet, text):
        """Return on the sheet's Browse button, `text` typed into Qt's file dialog and Return; the sheet is active
        again after it."""
        self.keys("Return")
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and (not self.active_window_name()
                                               or titled(self.active_window_name(), sheet)):
            self.reader.pump(0.2)
        dialog = self.active_window_name()
        if not dialog or titled(dialog, sheet):
            return f"no file dialog came up (active: {dialog!r})"
        self.reader.pump(0.5)
        self.type(text)
        self.reader.pump(0.3)
        for _ in range(3):  # a completion list may take the first Return
            if self.active_window_name() != dialog:
                break
            self.keys("Return")
            self.reader.pump(1.0)
        if not self.wait_active(sheet):
            return f"the sheet is not active again after the file dialog (active: {self.active_window_name()!r})"
        return None


def check_one_pdf_sheet(driver, app, title, action, prepare):
    problems = []
    if not driver.press(app, title):
        return [f"{title}: no card to open it"]
    if not driver.wait_active(title):
        return [f"{title}: the sheet did not come up (active: {driver.active_window_name()!r})"]
    opened = driver.wait_focus(lambda f: titled(f[2], title))
    if opened is None or not titled(opened[2], title) or opened[0].startswith("Close "):
        problems.append(f"{title}: opened with the focus on {opened}")
    failure = driver.choose_in_file_dialog(title, "five.pdf")
    if failure:
        return problems + [f"{title}: {failure}"]
    time.sleep(0.5)
    chosen = driver.wait_focus(lambda f: titled(f[2], title) and not f[0].startswith("Close ") and f[0] != "Browse PDF…")
    if chosen is None or not titled(chosen[2], title) or chosen[0].startswith("Close ") or chosen[0] == "Browse PDF…":
        problems.append(f"{title}: after the file was chosen the focus is on {chosen}; "
                        f"focused in the tree: {driver.focused_in_tree(app)}")
    if action is not None:
        seen = []
        reached = False
        prepared = set()
        for _ in range(80):
            now = driver.focus()
            names = (now[0], f"{now[1]}:{now[0]}") if now is not None else ()
            step = next((prepare[n] for n in names if n in prepare and n not in prepared), None)
            if step:
                prepared.update(names)
                kind, what = step.split(":", 1)
                driver.type(what) if kind == "type" else driver.keys(what)
            driver.keys("Tab")
            now = driver.wait_focus(lambda f: True, 1)
            seen.append(now[0] if now else None)
            if now is not None and now[0] == action:
                reached = True
                break
        if not reached:
            problems.append(f"{title}: Tab did not reach {action}; it went through {seen}")
    driver.keys("Escape")
    if not driver.wait_active(title, present=False):
        driver.keys("Escape")
        if not driver.wait_active(title, present=False):
            problems.append(f"{title}: Escape did not close the sheet")
    return problems


def check_merge(driver, app, home):
    title = "Merge PDFs"
    if not driver.press(app, title):
        return [f"{title}: no card to open it"]
    if not driver.wait_active(title):
        return [f"{title}: the sheet did not come up"]
    driver.wait_focus(lambda f: titled(f[2], title))
    before = set(pdfs_under(home))
    failure = driver.choose_in_file_dialog(title, '"five.pdf" "two.pdf"')
    if failure:
        return [f"{title}: {failure}"]
    chosen = driver.wait_focus(lambda f: titled(f[2], title) and "five.pdf" in f[0])
    if chosen is None or not titled(chosen[2], title):
        return [f"{title}: after two files were chosen the focus is on {chosen}"]
    time.sleep(1.0)  # both files open
    driver.keys("Return")
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        written = [p for p in pdfs_under(home) if p not in before]
        if written:
            driver.keys("Escape")
            return []
        driver.reader.pump(0.3)
    return [f"{title}: Return with two PDFs loaded wrote nothing (focus {driver.focus()})"]


def pdfs_under(folder):
    found = []
    for root, _dirs, files in os.walk(folder):
        found += [os.path.join(root, f) for f in files if f.endswith(".pdf") and not f.startswith(".")]
    return found


def main():
    parser = argparse.ArgumentParser(description="Drives the PDF tool sheets with the keyboard.")
    parser.add_argument("program", help="the tolvane program")
    parser.add_argument("--only", help="only the sheets with these titles (separated by commas)")
    parser.add_argument("--budget", type=float, default=280, help="seconds for the whole run")
    args = parser.parse_args()
    missing = atspi_walk.missing_requirement(("openbox", "xdotool"))
    if missing:
        print(f"SKIP: {missing} is needed")
        return 77

    for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGALRM):
        signal.signal(number, atspi_walk._stop_on_signal)
    folder = tempfile.mkdtemp(prefix="tolvane-keys-")
    os.chmod(folder, 0o700)
    env = Environment(folder)
    problems = []
    started = []
    try:
        signal.alarm(int(args.budget))
        env.start()
        # The file dialog starts in Documents; the first run is over.
        documents = os.path.join(folder, "Documents")
        os.makedirs(documents)
        minimal_pdf(os.path.join(documents, "five.pdf"), 5)
        minimal_pdf(os.path.join(documents, "two.pdf"), 2)
        config = os.path.join(env.env["XDG_CONFIG_HOME"], "tolvane")
        os.makedirs(config)
        with open(os.path.join(config, "preferences.json"), "w") as f:
            f.write('{"tolvane.onboarding.completed": true, "tolvane.onboarding.flowVersion": 2}\n')
        env.env["QT_QPA_PLATFORMTHEME"] = ""
        wm = start_process(["openbox", "--sm-disable"], env=env.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        started.append(wm)
        time.sleep(1.0)
        log = open(os.environ.get("SHEET_KEYS_LOG", os.devnull), "w")
        app_process = start_process([os.path.abspath(args.program)], env=env.env, stdout=log, stderr=log)
        started.append(app_process)
        reader = Reader()
        app = reader.wait_for_application(app_process.pid, time.monotonic() + 60)
        if app is None:
            raise Stopped("the program's window is not on the accessibility bus")
        driver = Driver(env, reader, app_process.pid)
        if not driver.press(app, "RID Adazi"):
            raise Stopped("no RID Adazi page in the sidebar")
        for title, action, prepare in ONE_PDF_SHEETS:
            if args.only and title not in args.only.split(","):
                continue
            found = check_one_pdf_sheet(driver, app, title, action, prepare)
            print(f"{title}: {'ok' if not found else 'FAIL'}", flush=True)
            problems += found
        if not args.only or "Merge PDFs" in args.only.split(","):
            found = check_merge(driver, app, folder)
            print(f"Merge PDFs: {'ok' if not found else 'FAIL'}", flush=True)
            problems += found
    except Stopped as stop:
        problems.append(str(stop))
    finally:
        signal.alarm(0)
        for process in reversed(started):
            stop_process(process)
        env.stop()
        shutil.rmtree(folder, ignore_errors=True)
    for problem in problems:
        print("FAIL", problem, flush=True)
    print(f"{len(problems)} problems" if problems else "no problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
