#!/usr/bin/python3
"""The suite's three jobs as a person does them, end to end.

Starts the run command (scripts/run-suite --launch --reset) without a display, so it
brings up its own virtual X display, and drives the real windows of the
console, the calibration runner and the measurement wizard with real pointer
clicks and key strokes. Widgets are found by role and name on the
accessibility bus, the way a screen reader sees them; every press is a click
at the widget's centre, as a person's would be.

The walk: the console comes up; management mode, Calibration, the runner's
confirmation window and check panel, the run to its end, the runner ends and
the console shows the calibration; measurement mode, Measure Chart, the
wizard's pages, the save panel answered with a CGATS path, the run to its end,
the result file read back, OK, the wizard ends; a colour check the same way;
Quit, and nothing the command started is left.

Each step prints what it saw; a failure names the step and what was on the
screen instead, and leaves a screenshot of every step in the output folder.

    walk.py <source dir> <build dir> <output dir>
"""

import contextlib
import os
import re
import signal
import subprocess
import sys
import time

# The printer the run command sets up, as the console names it.
PRINTER = "Lmx T7200"
# The chart a new task offers, shipped with the wizard.
CHART = "Orvane_RGB_24.txt"


class StepFailed(Exception):
    pass


def contains(text):
    return lambda name: text in name


def matches(pattern):
    regex = re.compile(pattern)
    return lambda name: bool(regex.search(name))


class Walk:
    def __init__(self, src, build, out):
        self.src = os.path.abspath(src)
        self.build = os.path.abspath(build)
        self.out = os.path.abspath(out)
        self.run = os.path.join(self.build, "run-suite")
        self.log = os.path.join(self.out, "run-suite.log")
        self.number = 0
        self.title = "start"
        self.command = None
        self.env = None
        self.atspi = None
        os.makedirs(self.out, exist_ok=True)
        for name in os.listdir(self.out):
            if name.endswith(".png"):
                os.remove(os.path.join(self.out, name))

    # ---- Steps and what they saw.

    @contextlib.contextmanager
    def step(self, title):
        self.number += 1
        self.title = title
        print(f"step {self.number}: {title}", flush=True)
        yield
        self.screenshot()

    def saw(self, what):
        print(f"    saw: {what}", flush=True)

    def screenshot(self, suffix=""):
        if not self.env:
            return
        slug = re.sub(r"[^a-z0-9]+", "-", self.title.lower()).strip("-")
        path = os.path.join(self.out, f"{self.number:02d}-{slug}{suffix}.png")
        subprocess.run(["import", "-window", "root", path], env=self.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)

    # ---- The run command and what it started.

    def marked(self):
        """Processes started by the run command: every one of them inherits
        the private runtime folder it sets, including the services the
        private bus starts on demand."""
        marker = ("XDG_RUNTIME_DIR=" + os.path.join(self.run, "runtime")).encode()
        found = {}
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/environ", "rb") as f:
                    if marker not in f.read().split(b"\0"):
                        continue
                with open(f"/proc/{entry}/cmdline", "rb") as f:
                    found[int(entry)] = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
            except OSError:
                continue
        return found

    def run_env(self):
        try:
            with open(os.path.join(self.run, "run.env")) as f:
                return dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
        except OSError:
            return {}

    def start(self):
        with contextlib.suppress(FileNotFoundError):
            os.remove(os.path.join(self.run, "run.env"))
        env = dict(os.environ)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "AT_SPI_BUS_ADDRESS",
                     "DBUS_SESSION_BUS_ADDRESS"):
            env.pop(name, None)
        env["ORVANE_BUILD_DIR"] = self.build
        # Qt exposes its widgets on the accessibility bus only when asked.
        env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        with open(self.log, "wb") as log:
            # From no settings and no data: what the walk sees is its own run's.
            self.command = subprocess.Popen([os.path.join(self.src, "scripts", "run-suite"), "--launch", "--reset"],
                                            cwd=self.src, env=env, stdout=log, stderr=subprocess.STDOUT,
                                            start_new_session=True)
        bus = self.wait("the run command's bus address", lambda: self.run_env().get("DBUS_SESSION_BUS_ADDRESS"), 60)
        bus_env = dict(env, DBUS_SESSION_BUS_ADDRESS=bus)
        # The accessibility bus, as a desktop session starts it: its launcher
        # is started on demand by the session bus the programs use.
        subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                        "org.a11y.Bus.GetAddress"], env=bus_env, check=True, stdout=subprocess.DEVNULL, timeout=30)
        values = self.wait("the console's display", lambda: "CONSOLE_PID" in self.run_env() and self.run_env(), 60)
        self.env = dict(bus_env, DISPLAY=values["DISPLAY"], XAUTHORITY=values["XAUTHORITY"])
        os.environ.update(DBUS_SESSION_BUS_ADDRESS=self.env["DBUS_SESSION_BUS_ADDRESS"],
                          DISPLAY=self.env["DISPLAY"], XAUTHORITY=self.env["XAUTHORITY"])
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        import pyatspi  # reads the bus address from the environment

        self.atspi = pyatspi
        return values

    def stop(self):
        """Ends what is left of the run, by process id."""
        if self.command and self.command.poll() is None:
            self.command.terminate()
            with contextlib.suppress(subprocess.TimeoutExpired):
                self.command.wait(10)
        for sig in (signal.SIGTERM, signal.SIGKILL):
            for pid in self.marked():
                with contextlib.suppress(OSError):
                    os.kill(pid, sig)
            time.sleep(2)
        if self.command and self.command.poll() is None:
            self.command.kill()
            self.command.wait()

    # ---- Waiting.

    def wait(self, what, probe, seconds, describe=None):
        deadline = time.monotonic() + seconds
        while True:
            value = probe()
            if value:
                return value
            if self.command and self.command.poll() is not None and self.title != "Quit":
                raise StepFailed(f"the run command ended (status {self.command.returncode}) "
                                 f"while waiting for {what}")
            if time.monotonic() > deadline:
                extra = f"; {describe()}" if describe else ""
                raise StepFailed(f"{what}: not seen within {seconds} s{extra}")
            time.sleep(0.25)

    # ---- The accessibility tree.

    def app(self, name):
        desktop = self.atspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            with contextlib.suppress(Exception):
                child = desktop.getChildAtIndex(i)
                if child is not None and child.name == name:
                    child.clear_cache()
                    return child
        return None

    def showing(self, node):
        """The node and its descendants that are on screen."""
        try:
            if not node.getState().contains(self.atspi.STATE_SHOWING):
                return
            yield node
            for i in range(node.childCount):
                child = node.getChildAtIndex(i)
                if child is not None:
                    yield from self.showing(child)
        except Exception:  # a widget that went away while being read
            return

    def widgets(self, app_name):
        app = self.app(app_name)
        if app is None:
            return []
        found = []
        for i in range(app.childCount):
            with contextlib.suppress(Exception):
                found.extend(self.showing(app.getChildAtIndex(i)))
        return found

    def text_of(self, node):
        with contextlib.suppress(Exception):
            return node.queryText().getText(0, -1)
        return ""

    def find_now(self, app_name, role, name, enabled=False, within=None):
        accept = name if callable(name) else (lambda n: n == name)
        for node in self.showing(within) if within is not None else self.widgets(app_name):
            with contextlib.suppress(Exception):
                if node.getRoleName() != role:
                    continue
                if not accept(node.name or "") and not (role == "text" and accept(self.text_of(node))):
                    continue
                if enabled and not node.getState().contains(self.atspi.STATE_ENABLED):
                    continue
                return node
        return None

    def screen(self, *apps):
        """What the programs show: each window with its texts and buttons."""
        parts = []
        for app_name in apps or ("Consolva", "Tamsel", "Wizmora"):
            shown = []
            for node in self.widgets(app_name):
                with contextlib.suppress(Exception):
                    role = node.getRoleName()
                    if role in ("frame", "filler", "dialog", "alert", "window") and node.name:
                        shown.append(f"[{role} '{node.name}']")
                    elif role in ("label", "push button") and node.name:
                        shown.append(f"{'button ' if role == 'push button' else ''}'{node.name}'")
                    elif role == "text" and self.text_of(node):
                        shown.append(f"text '{self.text_of(node)[:120]}'")
            if shown:
                parts.append(f"{app_name} shows " + " ".join(shown))
        return "; ".join(parts) or "no window of the suite is shown"

    def window_of(self, node):
        """The top-level window a widget is in."""
        while node.parent is not None and node.parent.getRoleName() != "application":
            node = node.parent
        return node

    def alert_text(self, app_name):
        for node in self.widgets(app_name):
            with contextlib.suppress(Exception):
                if node.getRoleName() == "alert":
                    labels = [n.name for n in self.showing(node) if n.getRoleName() == "label" and n.name]
                    return " ".join([node.name or ""] + [t for t in labels if t != node.name]).strip()
        return None

    def find(self, app_name, role, name, seconds=30, enabled=False, alerts=True, within=None):
        """Waits for a widget (inside the window `within` when given); an
        alert of the program meanwhile fails the step with its text."""
        label = name if isinstance(name, str) else "as expected"

        def probe():
            if alerts:
                text = self.alert_text(app_name)
                if text is not None:
                    raise StepFailed(f"{app_name} shows the alert \"{text}\"")
            return self.find_now(app_name, role, name, enabled, within)

        return self.wait(f"{app_name}: {role} '{label}'{' (enabled)' if enabled else ''}", probe, seconds,
                         lambda: self.screen())

    # ---- Real input.

    def centre(self, node):
        box = node.queryComponent().getExtents(self.atspi.DESKTOP_COORDS)
        return box.x + box.width // 2, box.y + box.height // 2

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True, timeout=30)

    def click(self, node):
        x, y = self.centre(node)
        self.xdotool("mousemove", "--sync", str(x), str(y), "click", "1")

    def press(self, app_name, role, name, seconds=30, within=None):
        node = self.find(app_name, role, name, seconds, enabled=True, within=within)
        self.click(node)
        return node

    def choose(self, app_name, combo, item):
        """Opens a popup by clicking it and clicks one of its items."""
        self.press(app_name, "combo box", combo)
        self.press(app_name, "list item", item)
        self.find(app_name, "combo box", item)

    def type_text(self, text):
        self.xdotool("type", "--delay", "20", text)

    def process_ended(self, name):
        suffix = f"/MacOS/{name}"
        return not any(cmd.split(" ")[0].endswith(suffix) for cmd in self.marked().values())

    def gone(self, app_name, seconds):
        self.wait(f"{app_name} to end", lambda: self.process_ended(app_name) and self.app(app_name) is None, seconds,
                  lambda: self.screen(app_name))


# ---- The result file.

def read_cgats(path):
    """Fields and rows of a CGATS file's data block, and its keywords."""
    with open(path, encoding="latin-1") as f:
        lines = [line.strip() for line in f]
    keywords, fields, rows, at = {}, [], [], None
    for line in lines:
        if line == "BEGIN_DATA_FORMAT":
            at = "format"
        elif line == "END_DATA_FORMAT":
            at = None
        elif line == "BEGIN_DATA":
            at = "data"
        elif line == "END_DATA":
            at = None
        elif at == "format":
            fields.extend(line.split())
        elif at == "data" and line:
            rows.append(line.split())
        elif at is None and line and not line.startswith("#"):
            key, _, value = line.partition(" ")
            if "\t" in key:
                key, _, value = line.partition("\t")
            keywords[key] = value.strip().strip('"')
    return keywords, fields, rows


def white_patch_id(chart):
    _, fields, rows = read_cgats(chart)
    rgb = [fields.index(f) for f in ("RGB_R", "RGB_G", "RGB_B")]
    for row in rows:
        if all(float(row[i]) == 255 for i in rgb):
            return row[fields.index("SAMPLE_ID")]
    raise StepFailed(f"the chart {chart} has no white patch")


def check_result(walk, path, chart):
    if not os.path.isfile(path):
        raise StepFailed(f"no result file at {path}")
    keywords, fields, rows = read_cgats(path)
    _, _, chart_rows = read_cgats(chart)
    walk.saw(f"{path}: {len(rows)} sets, fields {' '.join(fields)}")
    for column in ("SAMPLE_ID", "LAB_L", "LAB_A", "LAB_B"):
        if column not in fields:
            raise StepFailed(f"the result file has no {column} column (fields: {' '.join(fields)})")
    if len(rows) != len(chart_rows) or keywords.get("NUMBER_OF_SETS") != str(len(rows)):
        raise StepFailed(f"the result file has {len(rows)} sets (NUMBER_OF_SETS "
                         f"{keywords.get('NUMBER_OF_SETS')}), the chart {len(chart_rows)} patches")
    white = white_patch_id(chart)
    row = next((r for r in rows if r[fields.index("SAMPLE_ID")] == white), None)
    if row is None:
        raise StepFailed(f"the result file has no set for the chart's white patch {white}")
    lab = [float(row[fields.index(c)]) for c in ("LAB_L", "LAB_A", "LAB_B")]
    walk.saw(f"white patch {white}: L*a*b* {lab[0]:.2f} {lab[1]:.2f} {lab[2]:.2f}")
    if not (lab[0] > 90 and abs(lab[1]) < 10 and abs(lab[2]) < 10):
        raise StepFailed(f"the white patch measured L*a*b* {lab}, not near L* 100")


# ---- The walk.

def runner_job(walk, window, finished, check_panel_rows):
    """A calibration or colour check in the runner, from its confirmation
    window to its end."""
    confirmation = walk.find("Tamsel", "filler", window, 60)
    walk.saw("the runner's window: " + walk.screen("Tamsel"))
    walk.press("Tamsel", "push button", "OK", within=confirmation)
    panel = walk.find("Tamsel", "dialog", window)
    rows = {walk.text_of(n) for n in walk.showing(panel) if n.getRoleName() == "text"}
    for row in check_panel_rows:
        if row not in rows:
            raise StepFailed(f"the check panel does not list '{row}': {walk.screen('Tamsel')}")
    walk.saw("the check panel: " + walk.screen("Tamsel"))
    walk.press("Tamsel", "push button", "Start", within=panel)
    # The runner polls the printer every 5 s until the run ends.
    done = walk.find("Tamsel", "label", finished, 180)
    walk.saw(f"'{done.name}': " + walk.screen("Tamsel"))
    return walk.window_of(done)


def main(src, build, out):
    walk = Walk(src, build, out)
    chart = os.path.join(walk.build, "suite", "Consolva.app", "Contents", "Wizmora", "Wizmora.app", "Contents",
                         "Resources", "ReferenceFiles", CHART)
    result = os.path.join(walk.out, "chart-result.txt")
    with contextlib.suppress(FileNotFoundError):
        os.remove(result)
    try:
        with walk.step("the run command brings up the console"):
            values = walk.start()
            walk.saw(f"display {values['DISPLAY']}, console process {values['CONSOLE_PID']}")
            frame = walk.find("Consolva", "frame", lambda n: n.startswith(f"Consolva {PRINTER}"), 90)
            walk.saw(f"main window '{frame.name}'")

        with walk.step("management mode"):
            walk.press("Consolva", "page tab", "Management")
            walk.find("Consolva", "push button", "Calibration", 60, enabled=True)
            guidance = walk.find("Consolva", "text", contains("medium"))
            walk.saw(f"guidance '{walk.text_of(guidance)}'")

        with walk.step("Calibration starts the runner"):
            walk.press("Consolva", "push button", "Calibration")
            progress = runner_job(walk, "Calibration", "The calibration is finished.",
                                  [f"{PRINTER}(Lmx_T7200)", PRINTER, "127.0.0.2", "Spectrophotometer calibration"])

        with walk.step("OK ends the runner"):
            walk.press("Tamsel", "push button", "OK", within=progress)
            walk.gone("Tamsel", 30)
            walk.saw("no runner process and no runner window")

        with walk.step("the console shows the calibration"):
            guidance = walk.find("Consolva", "text", "This medium is calibrated.", 60)
            walk.saw(f"guidance '{walk.text_of(guidance)}'")

        with walk.step("measurement mode"):
            walk.press("Consolva", "page tab", "Measurement")
            walk.find("Consolva", "push button", "Measure Chart...", 30, enabled=True)
            walk.saw(walk.screen("Consolva")[:300])

        with walk.step("Measure Chart starts the wizard"):
            walk.press("Consolva", "push button", "Measure Chart...")
            window = walk.find("Wizmora", "filler", contains("Chart Measurement"), 60)
            walk.saw(f"wizard window '{window.name}'")
            walk.press("Wizmora", "push button", "Start")

        with walk.step("the wizard's pages"):
            walk.find("Wizmora", "label", matches(r"^1 / 5"))
            walk.find("Wizmora", "table cell", "New task")
            walk.saw("page 1: the task selection, 'New task' selected")
            walk.press("Wizmora", "push button", "Next")
            walk.find("Wizmora", "label", matches(r"^2 / 5"))
            walk.choose("Wizmora", "Choose a chart", CHART)
            walk.saw(f"page 2: the print settings, chart {CHART}")
            walk.press("Wizmora", "push button", "Next")
            walk.find("Wizmora", "label", matches(r"^3 / 5"))
            lab = walk.find("Wizmora", "check box", "L*a*b*")
            if not lab.getState().contains(walk.atspi.STATE_CHECKED):
                walk.click(lab)
            walk.saw("page 3: the measurement settings, L*a*b* values chosen")
            walk.press("Wizmora", "push button", "Next")
            walk.find("Wizmora", "label", matches(r"^4 / 5"))
            walk.find("Wizmora", "label", CHART)
            walk.saw("page 4: the summary: " + walk.screen("Wizmora")[:400])
            walk.press("Wizmora", "push button", "OK")

        with walk.step("the save panel takes a CGATS path"):
            panel = walk.find("Wizmora", "dialog", "Export Measured Data")
            walk.find("Wizmora", "combo box", "CGATS", within=panel)
            walk.click(walk.find("Wizmora", "text", lambda n: True, within=panel))
            walk.type_text(result)
            walk.find("Wizmora", "text", result, within=panel)
            walk.saw(f"file '{result}', format CGATS")
            walk.press("Wizmora", "push button", "OK", within=panel)
            check = walk.find("Wizmora", "dialog", "Chart Measurement")
            walk.saw("the check panel: " + walk.screen("Wizmora")[-300:])
            walk.press("Wizmora", "push button", "Start", within=check)

        with walk.step("the measurement runs to its end"):
            done = walk.find("Wizmora", "label", "The measurement is finished.", 600)
            walk.saw(f"'{done.name}'")
            progress = walk.window_of(done)

        with walk.step("the result file"):
            check_result(walk, result, chart)

        with walk.step("OK ends the wizard"):
            walk.press("Wizmora", "push button", "OK", within=progress)
            walk.gone("Wizmora", 30)
            walk.saw("no wizard process and no wizard window")
            walk.find("Consolva", "push button", "Measure Chart...", 30, enabled=True)
            walk.find("Consolva", "table cell", "Completed", 30)
            walk.saw("the console's measurement history lists the run as 'Completed'")

        with walk.step("Colour Check starts the runner"):
            walk.press("Consolva", "push button", "Colour Check")
            progress = runner_job(walk, "Colour Check", "The colour check is finished.",
                                  [f"{PRINTER}(Lmx_T7200)", PRINTER, "127.0.0.2"])
            verdict = walk.find("Tamsel", "label", contains("Delta E"), within=progress)
            walk.saw(f"'{verdict.name}'")

        with walk.step("OK ends the colour check's runner"):
            walk.press("Tamsel", "push button", "OK", within=progress)
            walk.gone("Tamsel", 30)
            walk.find("Consolva", "push button", "Colour Check", 30, enabled=True)
            walk.saw("no runner; the console's Colour Check button is enabled again")

        with walk.step("Quit"):
            walk.press("Consolva", "menu item", "Consolva")
            item = walk.find("Consolva", "menu item", "Quit Consolva", enabled=True)
            try:
                walk.click(item)
            except subprocess.CalledProcessError:
                # The click ends the console and with it the display it was
                # sent on: xdotool may find that display gone as it finishes
                # the click. Whether the click quit is what follows says.
                pass
            walk.wait("the run command to end", lambda: walk.command.poll() is not None, 60, walk.screen)
            if walk.command.returncode != 0:
                raise StepFailed(f"the run command ended with status {walk.command.returncode}")
            walk.saw("the run command ended with status 0")
            walk.wait("nothing the command started to be left", lambda: not walk.marked(), 30,
                      lambda: f"still running: {walk.marked()}")
            walk.saw("no process of the run is left")
    except Exception as e:  # whatever stopped the walk, the run is ended
        why = str(e) if isinstance(e, StepFailed) else f"{type(e).__name__}: {e}"
        print(f"FAIL: step {walk.number} ({walk.title}): {why}", flush=True)
        with contextlib.suppress(Exception):
            walk.screenshot("-failed")
        with contextlib.suppress(OSError), open(walk.log, errors="replace") as f:
            tail = f.readlines()[-25:]
            print("the run command's last output:\n" + "".join("    " + line for line in tail), flush=True)
        walk.stop()
        return 1
    print("PASS", flush=True)
    return 0


def isolated():
    """As root the walk runs in a network namespace of its own: its loopback
    net is free of whatever else holds the printer's demo address (a run
    command a person has open, the same test of another build folder)."""
    if os.geteuid() != 0:
        return
    if os.environ.get("ORVANE_WALK_INSIDE") != "1":
        os.environ["ORVANE_WALK_INSIDE"] = "1"
        os.execvp("unshare", ["unshare", "--net", sys.executable, os.path.abspath(__file__), *sys.argv[1:]])
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)


def interrupted(signum, frame):
    raise StepFailed(f"interrupted by signal {signum}")


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    isolated()
    signal.signal(signal.SIGTERM, interrupted)
    signal.signal(signal.SIGINT, interrupted)
    sys.exit(main(*sys.argv[1:]))
