#!/usr/bin/python3
"""Walks every page, onboarding page and PDF sheet of the application through AT-SPI, as a screen reader meets them.

Runs on its own Xvfb display, with a private session bus (no service activation) and its own accessibility bus
(at-spi-bus-launcher, which starts the registry), and shows each scene with `tolvane-dev-full` in a process of
its own (shot --show / probe pdf-tool --show). It waits for the scene's window to come up on the accessibility
bus (its window events, then the registry's list) and checks that every interactive element on screen has a
name, that every clickable element has a press action, that nothing focusable reads as a bare filler, and the
states a scene must show (the current sidebar page, the chosen compression level, the onboarding feature pill,
the Feedback pickers' values, the Battery steppers' values...).
Every process it starts leads a process group and is stopped by its PID with that group, also when the walk
is ended by SIGTERM, SIGINT, SIGHUP or its own time budget; a child also gets SIGTERM should the walk die.

usage: atspi_walk.py TOLVANE_DEV_FULL [--scene ID]... [--only TEXT] [--dump] [--budget SECONDS]
       atspi_walk.py --list
"""
import argparse
import json
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import warnings

INTERACTIVE_ROLES = {
    "push button", "toggle button", "check box", "radio button", "combo box", "text", "entry",
    "password text", "spin button", "slider", "page tab", "link", "push button menu", "list item",
    "menu item", "table cell", "tree item",
}
CLICKABLE_ROLES = {"push button", "toggle button", "check box", "radio button", "page tab", "link",
                   "push button menu"}
PAGE_TITLES = ["Home", "Desktop Controls", "Battery", "Dudar Udi Dev", "Download Videos", "RID Adazi", "Zuzeda",
               "Settings", "Feedback", "About"]
# The first-run flow's pages; the feature pills are on the page that previews each feature.
ONBOARDING_PAGES = 4
PROOF_PAGE = 1
SHEET_TOOLS = ["pageNumbers", "watermark", "signature", "compress", "pdfToImages", "cropPages", "convertToPDF",
               "imagesToPDF", "extractPages", "rotatePages", "removePages", "reorderPages", "password"]


def minimal_pdf(path, pages):
    """A valid PDF of `pages` blank Letter pages, each with its number drawn."""
    objects = ["<< /Type /Catalog /Pages 2 0 R >>"]
    kids = " ".join(f"{3 + 2 * i} 0 R" for i in range(pages))
    objects.append(f"<< /Type /Pages /Kids [{kids}] /Count {pages} >>")
    for i in range(pages):
        objects.append(f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents {4 + 2 * i} 0 R "
                       f"/Resources << /Font << /F1 {3 + 2 * pages} 0 R >> >> >>")
        stream = f"BT /F1 96 Tf 250 380 Td ({i + 1}) Tj ET"
        objects.append(f"<< /Length {len(stream)} >>\nstream\n{stream}\nendstream")
    objects.append("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += f"{number} 0 obj\n{body}\nendobj\n".encode()
    xref = len(out)
    out += f"xref\n0 {len(objects) + 1}\n0000000000 65535 f \n".encode()
    for offset in offsets:
        out += f"{offset:010d} 00000 n \n".encode()
    out += f"trailer\n<< /Size {len(objects) + 1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
    with open(path, "wb") as f:
        f.write(out)


def _die_with_parent():
    """In a child before exec: it gets SIGTERM should this walker die without stopping it (even by SIGKILL)."""
    try:
        import ctypes
        ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    except OSError:
        pass


def start_process(command, **kwargs):
    """A child in a process group of its own, so that stopping it stops whatever it started."""
    return subprocess.Popen(command, start_new_session=True, preexec_fn=_die_with_parent, **kwargs)


def stop_process(process, grace=10):
    """Stops `process` and its process group by PID: SIGTERM, then SIGKILL after `grace` seconds."""
    for sig, wait in ((signal.SIGTERM, grace), (signal.SIGKILL, 5)):
        try:
            os.killpg(process.pid, sig)
        except (ProcessLookupError, PermissionError):
            pass
        try:
            process.wait(wait)
        except subprocess.TimeoutExpired:
            continue
        # The leader is gone; what it left in its group goes too.
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        return


SESSION_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={folder}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class LineReader:
    """The lines a child writes, read straight from its pipe: a buffered reader would keep lines that arrived
    together out of select's sight."""

    def __init__(self, stream):
        self.fd = stream.fileno()
        self.pending = b""
        self.lines = []
        self.closed = False

    def next_line(self, deadline):
        """The next whole line, or None when the pipe closed or `deadline` (monotonic) passed."""
        while b"\n" not in self.pending:
            if self.closed:
                return None
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.fd], [], [], min(left, 1.0))
            if ready:
                chunk = os.read(self.fd, 65536)
                if not chunk:
                    self.closed = True
                    if self.pending:
                        self.pending += b"\n"
                else:
                    self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        self.lines.append(line.decode(errors="replace").rstrip())
        return self.lines[-1]

    def wait_for(self, wanted, deadline):
        """Reads until a line equals `wanted` (True), or the pipe closes or `deadline` passes (False)."""
        while True:
            line = self.next_line(deadline)
            if line is None:
                return False
            if line.strip() == wanted:
                return True


class Environment:
    """Xvfb, a session bus and the accessibility bus; stopped in reverse order by PID."""

    def __init__(self, folder):
        self.folder = folder
        self.started = []

    def start(self):
        read, write = os.pipe()
        # WALK_SCREEN (e.g. 1366x768) walks on another screen size, by hand.
        screen = os.environ.get("WALK_SCREEN", "1600x1100") + "x24"
        xvfb = start_process(["Xvfb", "-displayfd", str(write), "-screen", "0", screen, "-nolisten", "tcp"],
                             pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.started.append(xvfb)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read], [], [], 30)
            if not ready:
                raise RuntimeError("Xvfb did not start")
            chunk = os.read(read, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not report its display")
            number += chunk
        os.close(read)
        self.display = ":" + number.decode().strip()

        # A session bus of this walk only, without activation: nothing on it starts a service that outlives it.
        config = os.path.join(self.folder, "session.conf")
        bus_folder = os.path.join(self.folder, "bus")
        os.makedirs(bus_folder)
        with open(config, "w") as f:
            f.write(SESSION_BUS_CONFIG.format(folder=bus_folder))
        bus = start_process(["dbus-daemon", "--config-file", config, "--nofork", "--print-address=1"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.started.append(bus)
        self.bus_address = (LineReader(bus.stdout).next_line(time.monotonic() + 30) or "").strip()
        if not self.bus_address:
            raise RuntimeError("the session bus did not start")

        self.env = dict(os.environ)
        self.env.update({
            "DISPLAY": self.display,
            "DBUS_SESSION_BUS_ADDRESS": self.bus_address,
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
            "XDG_RUNTIME_DIR": self.folder,
            "HOME": self.folder,
            "XDG_CONFIG_HOME": os.path.join(self.folder, "config"),
            "XDG_DATA_HOME": os.path.join(self.folder, "data"),
            "XDG_CACHE_HOME": os.path.join(self.folder, "cache"),
            # The walked program is stopped by a signal: what it keeps in temporary folders goes with this one.
            "TMPDIR": os.path.join(self.folder, "tmp"),
        })
        os.makedirs(self.env["TMPDIR"], exist_ok=True)
        for name in ("WAYLAND_DISPLAY", "AT_SPI_BUS_ADDRESS", "XAUTHORITY", "SESSION_MANAGER"):
            self.env.pop(name, None)
        # The launcher starts the accessibility bus (which starts the registry) as its children.
        launcher = start_process(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env=self.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.started.append(launcher)
        deadline = time.monotonic() + 30
        while True:
            probe = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                                    "org.a11y.Bus.GetAddress"], env=self.env, capture_output=True, text=True)
            if probe.returncode == 0 and '"' in probe.stdout:
                self.a11y_address = probe.stdout.split('"')[1]
                break
            if launcher.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("the accessibility bus did not start: " + probe.stderr.strip())
            time.sleep(0.1)
        # This process reads the tree as a screen reader would, on the same buses.
        os.environ["DISPLAY"] = self.display
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        os.environ["AT_SPI_BUS_ADDRESS"] = self.a11y_address

    def stop(self):
        for process in reversed(self.started):
            stop_process(process)
        self.started = []


def states_of(accessible):
    from gi.repository import Atspi
    state_set = accessible.get_state_set()
    return {name for name, value in (("showing", Atspi.StateType.SHOWING), ("visible", Atspi.StateType.VISIBLE),
                                     ("focusable", Atspi.StateType.FOCUSABLE), ("selected", Atspi.StateType.SELECTED),
                                     ("checked", Atspi.StateType.CHECKED), ("focused", Atspi.StateType.FOCUSED),
                                     ("enabled", Atspi.StateType.ENABLED))
            if state_set.contains(value)}


def action_names(accessible):
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", DeprecationWarning)
            action = accessible.get_action_iface()
            if action is None:
                return []
            return [action.get_action_name(i).lower() for i in range(action.get_n_actions())]
    except Exception:
        return []


def walk(accessible, path, found, depth=0):
    if accessible is None or depth > 60:
        return
    try:
        role = accessible.get_role_name()
        name = accessible.get_name() or ""
        description = accessible.get_description() or ""
        states = states_of(accessible)
        count = accessible.get_child_count()
    except Exception:
        return
    here = f"{path}/{role}:{name}"
    found.append({"path": here, "role": role, "name": name, "description": description, "states": sorted(states),
                  "actions": action_names(accessible)})
    if "showing" not in states and depth > 0:
        return  # what is not on screen is not read
    for i in range(min(count, 400)):
        try:
            child = accessible.get_child_at_index(i)
        except Exception:
            continue
        walk(child, here, found, depth + 1)


def problems_in(elements):
    problems = []
    for e in elements:
        states = set(e["states"])
        if "showing" not in states or "visible" not in states:
            continue
        interactive = e["role"] in INTERACTIVE_ROLES or "focusable" in states
        if interactive and e["role"] not in ("frame", "window", "application") and not e["name"].strip():
            problems.append(f"no name: {e['path']} ({e['role']}, {sorted(states)})")
        if e["role"] in CLICKABLE_ROLES and "enabled" in states:
            if not any(a in ("press", "click", "toggle") for a in e["actions"]):
                problems.append(f"no press action: {e['path']} (actions {e['actions']})")
        if e["role"] == "filler" and "focusable" in states:
            problems.append(f"focusable filler: {e['path']}")
    return problems


class Reader:
    """The walker's side of the accessibility bus: the desktop, and the window events that say an application's
    window came up (a GLib main context turned by hand delivers them)."""

    def __init__(self):
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi, GLib
        self.Atspi = Atspi
        self.context = GLib.MainContext.default()
        Atspi.init()
        self.windows_from = set()
        self.listener = Atspi.EventListener.new(self._on_window)
        for event in ("window:create", "window:activate", "object:state-changed:showing"):
            self.listener.register(event)

    def _on_window(self, event):
        try:
            self.windows_from.add(event.source.get_process_id())
        except Exception:
            pass

    def pump(self, seconds):
        """Delivers the bus's events for `seconds`."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if not self.context.iteration(False):
                time.sleep(0.02)

    def application(self, pid):
        """The application of `pid` on the desktop once it shows a window with content, else None."""
        try:
            desktop = self.Atspi.get_desktop(0)
            count = desktop.get_child_count()
        except Exception:
            return None
        for i in range(count):
            try:
                app = desktop.get_child_at_index(i)
                if app is None or app.get_process_id() != pid:
                    continue
                for j in range(app.get_child_count()):
                    window = app.get_child_at_index(j)
                    if window is not None and "showing" in states_of(window) and window.get_child_count() > 0:
                        return app
            except Exception:
                continue
        return None

    def wait_for_application(self, pid, deadline):
        """Waits for `pid`'s window: its window events wake the wait; the desktop is asked again after each turn
        (an event can come before the registry lists the application)."""
        while time.monotonic() < deadline:
            app = self.application(pid)
            if app is not None:
                return app
            self.pump(0.05 if pid in self.windows_from else 0.2)
        return None


def run_scene(reader, env, scene, budget):
    """Shows one scene in its own process, walks it and checks it. Returns the problems found."""
    label, check = scene["label"], scene["check"]
    process = start_process(scene["command"], env=env.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    try:
        deadline = time.monotonic() + budget
        output = LineReader(process.stdout)
        if not output.wait_for("shown", deadline):
            what = "never shown" if not output.closed else "ended before it was shown"
            return [f"{label}: {what}: " + " | ".join(output.lines[-8:])]
        app = reader.wait_for_application(process.pid, deadline)
        if app is None:
            return [f"{label}: the application's window is not on the accessibility bus"]
        # A tree read while it still changes (a picture arriving, a layout settling) can miss an element:
        # what fails is read again, a few times, before it counts.
        problems = []
        for attempt in range(4):
            found = []
            walk(app, label, found)
            problems = [f"{label}: {p}" for p in problems_in(found) + check(found)]
            if not problems or time.monotonic() > deadline:
                break
            reader.pump(0.5 * (attempt + 1))
        if DUMP:
            for e in found:
                print(json.dumps(e))
        interactive = [e for e in found if "showing" in e["states"]
                       and (e["role"] in INTERACTIVE_ROLES or "focusable" in e["states"])]
        print(f"{label}: {len(interactive)} interactive elements", flush=True)
        if not interactive:
            problems.append(f"{label}: nothing interactive was read")
        return problems
    finally:
        stop_process(process)


def has(elements, role=None, name=None, state=None, name_contains=None):
    """Whether a showing element matches (`name_contains` ignores case)."""
    for e in elements:
        if "showing" not in e["states"]:
            continue
        if role and e["role"] != role:
            continue
        if name is not None and e["name"] != name:
            continue
        if name_contains is not None and name_contains.lower() not in e["name"].lower():
            continue
        if state and state not in e["states"]:
            continue
        return True
    return False


def page_checks(title):
    def check(elements):
        failures = []
        if not has(elements, role="page tab", name=title, state="selected"):
            failures.append(f"the sidebar does not mark {title} as the current page")
        if title == "Home":
            cards = [e for e in elements if e["role"] == "push button" and "press" in e["actions"] and e["description"]]
            if len(cards) < 6:
                failures.append(f"{len(cards)} Home cards read as buttons with a description, not 6")
        if title == "RID Adazi":
            cards = [e for e in elements if e["role"] == "push button" and e["description"] and "press" in e["actions"]]
            if len(cards) < 15:
                failures.append(f"{len(cards)} tool cards read as buttons, not 15")
        if title == "Feedback":
            # A picker reads its title as its name and its choice as its description.
            pickers = [e for e in elements if e["role"] in ("push button", "push button menu")
                       and e["name"] in ("App section", "Problem type", "Severity")]
            if len(pickers) != 3 or not all(e["description"] for e in pickers):
                failures.append(f"the pickers do not read their values: {pickers}")
        if title == "Battery":
            steppers = [e for e in elements if e["role"] == "spin button" and "showing" in e["states"]]
            if len(steppers) < 5 or not all(e["description"] and "increase" in e["actions"] for e in steppers):
                failures.append(f"the steppers do not read as spin buttons with their values: {steppers}")
        return failures
    return check


def unsupported_check(elements):
    if has(elements, name="Knock reactions") or has(elements, name="Not supported"):
        return ["the blurred imitation or an unseen name is read"]
    return []


def onboarding_check(page):
    def check(elements):
        pills = [e for e in elements if e["role"] == "radio button" and "showing" in e["states"]]
        if page == PROOF_PAGE:
            chosen = [e for e in pills if {"checked", "selected"} <= set(e["states"])]
            if len(pills) != 6 or len(chosen) != 1 or chosen[0]["name"] != "Battery":
                return [f"the feature pills do not mark the one shown: {pills}"]
        return []
    return check


def sheet_check(tool):
    def check(elements):
        failures = []
        if tool == "compress" and not has(elements, role="radio button", state="checked"):
            failures.append("no compression level reads as chosen")
        if tool == "merge":
            cards = [e for e in elements if e["role"] == "push button" and e["name"].startswith("Merge position")]
            if len(cards) != 2 or not any("selected" in e["states"] for e in cards):
                failures.append(f"the document cards are not two buttons, one selected: {cards}")
        if tool == "split":
            if not has(elements, role="list item", name_contains="Page 1"):
                failures.append("the strip's pages are not in the tree")
            if not has(elements, role="push button", name_contains="split after page 1"):
                failures.append("the strip's dividers are not in the tree")
        if tool == "watermark":
            # A combo box reads its label, a segment its choice, a slider the number its label shows.
            if not has(elements, role="combo box", name="Font"):
                failures.append("the font box is not named by its label")
            if not has(elements, role="radio button", name="Text", state="checked"):
                failures.append("the content choice does not read as chosen radio buttons")
        if tool == "imagesToPDF" and has(elements, role="combo box", name="Automatic"):
            failures.append("the orientation box is named by its value")
        if tool in ("removePages", "pdfToImages", "reorderPages"):
            if not has(elements, role="list item", name_contains="age 1"):
                failures.append("the page cells are not in the tree")
        return failures
    return check


def scenes(dev, folder):
    """Every page and sheet, by id; each is shown by its own tolvane-dev process."""
    five = os.path.join(folder, "five.pdf")
    two = os.path.join(folder, "two.pdf")
    out = os.path.join(folder, "out")
    shot = os.path.join(folder, "shot.png")
    show = ["--show", "600000"]
    table = []

    def add(identifier, label, command, check):
        table.append({"id": identifier, "label": label, "command": command, "check": check})

    for title in PAGE_TITLES:
        add("page-" + title.lower().replace(" ", "-"), f"page {title}",
            [dev, "shot", "main-window", "--page", title, *show, "--out", shot], page_checks(title))
    add("page-unsupported-knock", "page unsupported knock",
        [dev, "shot", "main-window", "--page", "Dudar Udi Dev", "--unsupported", *show, "--out", shot],
        unsupported_check)
    for page in range(ONBOARDING_PAGES):
        add(f"onboarding-{page}", f"onboarding page {page}",
            [dev, "shot", "onboarding", "--page", str(page), "--feature", "battery", *show, "--out", shot],
            onboarding_check(page))
    for tool in SHEET_TOOLS:
        command = [dev, "probe", "pdf-tool", "--tool", tool, "--folder", out, "--no-run", *show]
        if tool not in ("imagesToPDF", "convertToPDF"):
            command += ["--input", five]
        add("sheet-" + tool, f"sheet {tool}", command, sheet_check(tool))
    add("sheet-merge", "sheet merge",
        [dev, "shot", "pdf-merge", "--add", f"{five},{two}", "--select", "1", *show, "--out", shot],
        sheet_check("merge"))
    add("sheet-split", "sheet split", [dev, "shot", "pdf-split", "--file", five, *show, "--out", shot],
        sheet_check("split"))
    return table


class Stopped(Exception):
    pass


def missing_requirement(programs=()):
    """What this machine lacks to show the program on Xvfb and read it over AT-SPI (with `programs` too), or None."""
    for program in ("Xvfb", "dbus-daemon", "dbus-send", *programs):
        if not shutil.which(program):
            return program
    if not os.path.exists("/usr/libexec/at-spi-bus-launcher"):
        return "at-spi2-core"
    try:
        import gi
        gi.require_version("Atspi", "2.0")
    except (ImportError, ValueError):
        return "python3-gi and gir1.2-atspi-2.0"
    return None


def _stop_on_signal(number, _frame):
    raise Stopped(f"stopped by signal {number}")


DUMP = False


def main():
    global DUMP
    parser = argparse.ArgumentParser(description="Walks the application's pages and sheets through AT-SPI.")
    parser.add_argument("dev", nargs="?", help="tolvane-dev-full")
    parser.add_argument("--scene", action="append", help="only this scene id (repeatable)")
    parser.add_argument("--only", help="only the scenes whose label contains this")
    parser.add_argument("--list", action="store_true", help="print the scene ids and end")
    parser.add_argument("--dump", action="store_true", help="print every element read")
    parser.add_argument("--budget", type=float, default=150, help="seconds for one scene")
    args = parser.parse_args()
    DUMP = args.dump
    if args.list:
        for scene in scenes("tolvane-dev-full", "/nonexistent"):
            print(scene["id"])
        return 0
    if not args.dev:
        parser.error("the path of tolvane-dev-full is needed")
    dev = os.path.abspath(args.dev)
    missing = missing_requirement()
    if missing:
        print(f"SKIP: {missing} is needed")
        return 77

    # SIGTERM (ctest's timeout, a kill), SIGHUP and SIGINT unwind through the finally below, which stops
    # every process this walk started; an alarm ends a walk that outlives its budget the same way.
    for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGALRM):
        signal.signal(number, _stop_on_signal)
    folder = tempfile.mkdtemp(prefix="tolvane-atspi-")
    os.chmod(folder, 0o700)
    env = Environment(folder)
    failures = []
    try:
        table = [s for s in scenes(dev, folder)
                 if (not args.scene or s["id"] in args.scene) and (not args.only or args.only in s["label"])]
        if not table:
            print("no such scene")
            return 2
        signal.alarm(int(args.budget * len(table) + 60))
        env.start()
        reader = Reader()
        minimal_pdf(os.path.join(folder, "five.pdf"), 5)
        minimal_pdf(os.path.join(folder, "two.pdf"), 2)
        os.makedirs(os.path.join(folder, "out"))
        for scene in table:
            problems = run_scene(reader, env, scene, args.budget)
            for problem in problems:
                print("FAIL", problem, flush=True)
            failures += problems
    except Stopped as stop:
        failures.append(str(stop))
    finally:
        signal.alarm(0)
        env.stop()
        shutil.rmtree(folder, ignore_errors=True)
    print(f"{len(failures)} problems" if failures else "no problems")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
