#!/usr/bin/python3
"""Walks every page and PDF sheet of the application through AT-SPI, as a screen reader meets them.

Runs on its own Xvfb display, with a private session bus and its own accessibility bus (at-spi-bus-launcher
and the registry), and shows each page or sheet with `tolvane-dev-full` (shot --show / probe pdf-tool --show).
For each one it checks that every interactive element on screen has a name, that every clickable element
has a press action, and the states a page must show (the current sidebar page, a chosen level...).
Every process it starts is stopped by its PID (the accessibility bus launcher with the process group it leads).

usage: atspi_walk.py TOLVANE_DEV_FULL [--only NAME] [--dump]
"""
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


class Environment:
    """Xvfb, a session bus and the accessibility bus; stopped in reverse order by PID."""

    def __init__(self, folder):
        self.folder = folder
        self.started = []  # (popen, whole process group)

    def start(self):
        read, write = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1600x1100x24", "-nolisten", "tcp"],
                                pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.started.append((xvfb, False))
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read], [], [], 20)
            if not ready:
                raise RuntimeError("Xvfb did not start")
            chunk = os.read(read, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not report its display")
            number += chunk
        os.close(read)
        self.display = ":" + number.decode().strip()

        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.started.append((bus, False))
        self.bus_address = bus.stdout.readline().strip()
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
        })
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env.pop("AT_SPI_BUS_ADDRESS", None)
        # The launcher starts the accessibility bus and the registry as its children: one process group.
        launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env=self.env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        self.started.append((launcher, True))
        deadline = time.time() + 20
        while time.time() < deadline:
            probe = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                                    "org.a11y.Bus.GetAddress"], env=self.env, capture_output=True, text=True)
            if probe.returncode == 0 and "string" in probe.stdout:
                self.a11y_address = probe.stdout.split('"')[1]
                break
            time.sleep(0.2)
        else:
            raise RuntimeError("the accessibility bus did not start")
        # This process reads the tree as a screen reader would, on the same buses.
        os.environ["DISPLAY"] = self.display
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        os.environ["AT_SPI_BUS_ADDRESS"] = self.a11y_address

    def stop(self):
        for process, group in reversed(self.started):
            if process.poll() is not None:
                continue
            try:
                if group:
                    os.killpg(process.pid, signal.SIGTERM)
                else:
                    process.terminate()
                process.wait(10)
            except (subprocess.TimeoutExpired, ProcessLookupError):
                try:
                    os.killpg(process.pid, signal.SIGKILL) if group else process.kill()
                except ProcessLookupError:
                    pass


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


def find_application(Atspi, pid, timeout=20):
    deadline = time.time() + timeout
    while time.time() < deadline:
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            try:
                if app is not None and app.get_process_id() == pid and app.get_child_count() > 0:
                    return app
            except Exception:
                continue
        time.sleep(0.2)
    return None


def run_scene(Atspi, env, command, label):
    process = subprocess.Popen(command, env=env.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    try:
        deadline = time.time() + 120
        output = []
        while time.time() < deadline:
            ready, _, _ = select.select([process.stdout], [], [], 1)
            if ready:
                line = process.stdout.readline()
                if not line:
                    break
                output.append(line.rstrip())
                if line.strip() == "shown":
                    break
        else:
            return None, [f"{label}: never shown"]
        if not output or output[-1] != "shown":
            return None, [f"{label}: ended before it was shown: " + " | ".join(output[-5:])]
        time.sleep(0.5)
        app = find_application(Atspi, process.pid)
        if app is None:
            return None, [f"{label}: the application is not on the accessibility bus"]
        found = []
        walk(app, label, found)
        return found, []
    finally:
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


def has(elements, role=None, name=None, state=None, name_contains=None):
    for e in elements:
        if "showing" not in e["states"]:
            continue
        if role and e["role"] != role:
            continue
        if name is not None and e["name"] != name:
            continue
        if name_contains is not None and name_contains not in e["name"]:
            continue
        if state and state not in e["states"]:
            continue
        return True
    return False


def main():
    dev = os.path.abspath(sys.argv[1])
    only = sys.argv[sys.argv.index("--only") + 1] if "--only" in sys.argv else None
    dump = "--dump" in sys.argv
    for program in ("Xvfb", "dbus-daemon", "dbus-send"):
        if not shutil.which(program):
            print(f"SKIP: {program} is needed")
            return 77
    if not os.path.exists("/usr/libexec/at-spi-bus-launcher"):
        print("SKIP: at-spi2-core is needed")
        return 77
    folder = tempfile.mkdtemp(prefix="tolvane-atspi-")
    os.chmod(folder, 0o700)
    env = Environment(folder)
    failures = []
    try:
        env.start()
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi
        Atspi.init()

        five = os.path.join(folder, "five.pdf")
        two = os.path.join(folder, "two.pdf")
        minimal_pdf(five, 5)
        minimal_pdf(two, 2)
        out = os.path.join(folder, "out")
        os.makedirs(out)
        shot = os.path.join(folder, "shot.png")

        scenes = []
        for title in PAGE_TITLES:
            scenes.append((f"page {title}", [dev, "shot", "main-window", "--page", title, "--show", "60000",
                                             "--out", shot], title))
        scenes.append(("page unsupported knock", [dev, "shot", "main-window", "--page", "Dudar Udi Dev",
                                                  "--unsupported", "--show", "60000", "--out", shot], "unsupported"))
        for tool in SHEET_TOOLS:
            command = [dev, "probe", "pdf-tool", "--tool", tool, "--folder", out, "--no-run", "--show", "60000"]
            if tool not in ("imagesToPDF", "convertToPDF"):
                command += ["--input", five]
            scenes.append((f"sheet {tool}", command, tool))
        scenes.append(("sheet merge", [dev, "shot", "pdf-merge", "--add", f"{five},{two}", "--select", "1", "--show",
                                       "60000", "--out", shot], "merge"))
        scenes.append(("sheet split", [dev, "shot", "pdf-split", "--file", five, "--show", "60000", "--out", shot],
                       "split"))

        total = 0
        for label, command, key in scenes:
            if only and only not in label:
                continue
            elements, errors = run_scene(Atspi, env, command, label)
            for error in errors:
                print("FAIL", error, flush=True)
            failures += errors
            if elements is None:
                continue
            if dump:
                for e in elements:
                    print(json.dumps(e))
            interactive = [e for e in elements if "showing" in e["states"]
                           and (e["role"] in INTERACTIVE_ROLES or "focusable" in e["states"])]
            total += len(interactive)
            failures += [f"{label}: {p}" for p in problems_in(elements)]
            # The states a reader needs on each page.
            if label.startswith("page ") and key != "unsupported":
                if not has(elements, role="page tab", name=key, state="selected"):
                    failures.append(f"{label}: the sidebar does not mark {key} as the current page")
            if key == "Home":
                cards = [e for e in elements if e["role"] == "push button" and "press" in e["actions"]
                         and e["description"]]
                if len(cards) < 6:
                    failures.append(f"{label}: {len(cards)} Home cards read as buttons with a description, not 6")
            if key == "RID Adazi":
                cards = [e for e in elements if e["role"] == "push button" and e["description"]
                         and "press" in e["actions"]]
                if len(cards) < 15:
                    failures.append(f"{label}: {len(cards)} tool cards read as buttons, not 15")
            if key == "unsupported":
                if has(elements, name="Knock reactions") or has(elements, name="Not supported"):
                    failures.append(f"{label}: the blurred imitation or an unseen name is read")
            if key == "compress" and not has(elements, role="radio button", state="checked"):
                failures.append(f"{label}: no compression level reads as chosen")
            if key == "merge":
                cards = [e for e in elements if e["role"] == "push button" and e["name"].startswith("Merge position")]
                if len(cards) != 2 or not any("selected" in e["states"] for e in cards):
                    failures.append(f"{label}: the document cards are not two buttons, one selected: {cards}")
            if key == "split":
                if not has(elements, role="list item", name_contains="Page 1"):
                    failures.append(f"{label}: the strip's pages are not in the tree")
                if not has(elements, role="push button", name_contains="split after page 1"):
                    failures.append(f"{label}: the strip's dividers are not in the tree")
            if key in ("removePages", "pdfToImages", "reorderPages"):
                if not has(elements, role="list item", name_contains="age 1"):
                    failures.append(f"{label}: the page cells are not in the tree")
            if key == "Feedback":
                pickers = [e for e in elements if e["role"] == "push button menu"]
                if len(pickers) != 3 or not all(e["description"] for e in pickers):
                    failures.append(f"{label}: the pickers do not read their values: {pickers}")
            print(f"{label}: {len(interactive)} interactive elements", flush=True)
        print(f"{total} interactive elements in all")
    finally:
        env.stop()
        shutil.rmtree(folder, ignore_errors=True)
    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
