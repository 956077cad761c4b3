#!/usr/bin/env python3
"""Drives the accessibility demo through AT-SPI: finds the frames "Olvenic"
and "Notes" (one per window), clicks the push button and checks that the
click reached the frame, sets the slider's value, reads the fields' text
through the Text interface and sets it through EditableText, and checks
that no object has the role "unknown". Run under dbus-run-session; prints "SKIP: ..." and
succeeds when the accessibility bus cannot start here. Every wait has a
deadline, and an alarm ends the whole check."""
import os
import select
import shutil
import signal
import subprocess
import sys
import time

DEMO = sys.argv[1]


def skip(msg):
    print("SKIP: " + msg, flush=True)
    sys.exit(0)


def fail(msg):
    print("FAIL: " + msg, flush=True)
    sys.exit(1)


def on_alarm(_sig, _frame):
    fail("the check took too long")


signal.signal(signal.SIGALRM, on_alarm)
signal.alarm(75)

if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
    skip("no session bus (run under dbus-run-session)")
launcher = next((p for p in ("/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher",
                             shutil.which("at-spi-bus-launcher") or "") if p and os.access(p, os.X_OK)), None)
if not launcher:
    skip("at-spi-bus-launcher is not installed")
children = []


def cleanup():
    for p in children:
        if p.poll() is None:
            p.terminate()
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                p.kill()


def bus_ready():
    r = subprocess.run(["dbus-send", "--session", "--print-reply", "--reply-timeout=2000", "--dest=org.a11y.Bus",
                        "/org/a11y/bus", "org.a11y.Bus.GetAddress"], capture_output=True, timeout=10)
    return r.returncode == 0


try:
    children.append(subprocess.Popen([launcher, "--launch-immediately"], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL))
    deadline = time.monotonic() + 10
    while not bus_ready():
        if time.monotonic() > deadline or children[0].poll() is not None:
            skip("the AT-SPI bus did not start")
        time.sleep(0.1)
    try:
        import pyatspi
    except ImportError:
        skip("python3-pyatspi is not installed")

    demo = subprocess.Popen([DEMO, "60"], stdout=subprocess.PIPE, bufsize=0)
    children.append(demo)
    demo_output = bytearray()

    def demo_line(seconds=15):
        """The demo's next line of output, or "" when none comes in time."""
        end = time.monotonic() + seconds
        while b"\n" not in demo_output:
            ready, _, _ = select.select([demo.stdout], [], [], max(0.0, end - time.monotonic()))
            chunk = os.read(demo.stdout.fileno(), 4096) if ready else b""
            if not chunk:
                return ""
            demo_output.extend(chunk)
        line, _, rest = bytes(demo_output).partition(b"\n")
        demo_output[:] = rest
        return line.decode("utf-8", "replace") + "\n"

    line = demo_line()
    if line.startswith("SKIP: "):
        skip(line[6:].strip())
    if line.strip() != "ready":
        fail("the demo did not start: %r" % line)

    def wait_for(what, fn, seconds=15):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            try:
                v = fn()
            except Exception:  # an object that went away between two calls
                v = None
            if v:
                return v
            time.sleep(0.1)
        fail("timed out waiting for " + what)

    def find_frame(name):
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is None:
                continue
            for child in app:
                if child is not None and child.getRole() == pyatspi.ROLE_FRAME and child.name == name:
                    return child
        return None

    frame = wait_for('a frame named "Olvenic"', lambda: find_frame("Olvenic"))
    notes = wait_for('a frame named "Notes"', lambda: find_frame("Notes"))
    if frame.getApplication() != notes.getApplication():
        fail("the two frames belong to different applications")

    def find(role, name, top=None):
        top = top or frame
        top.clearCache()
        return pyatspi.findDescendant(top, lambda o: o is not None and o.getRole() == role and o.name == name)

    button = wait_for('the push button "Press me"', lambda: find(pyatspi.ROLE_PUSH_BUTTON, "Press me"))
    action = button.queryAction()
    if action.nActions < 1 or action.getName(0) != "click":
        fail("the button offers no click action")
    action.doAction(0)
    wait_for('the label "Clicks: 1"', lambda: find(pyatspi.ROLE_LABEL, "Clicks: 1"))

    slider = wait_for('the slider "Level"', lambda: find(pyatspi.ROLE_SLIDER, "Level"))
    value = slider.queryValue()
    if abs(value.currentValue - 0.25) > 1e-9 or value.minimumValue != 0.0 or value.maximumValue != 1.0:
        fail("unexpected slider value or range: %r %r %r" % (value.currentValue, value.minimumValue,
                                                             value.maximumValue))
    value.currentValue = 0.75
    wait_for("the slider at 0.75", lambda: abs(slider.queryValue().currentValue - 0.75) < 1e-9)
    wait_for('the label "Level: 0.75"', lambda: find(pyatspi.ROLE_LABEL, "Level: 0.75"))

    field = wait_for('the entry "Name"', lambda: find(pyatspi.ROLE_ENTRY, "Name"))
    text = field.queryText()
    if text.getText(0, -1) != "Brick wall" or text.characterCount != 10:
        fail("unexpected field text: %r" % text.getText(0, -1))
    field.queryEditableText().setTextContents("Mossy stone")
    # The demo prints the new text from the frame that took it; the focus
    # is asked for while that frame still runs, and must still be given.
    while True:
        line = demo_line()
        if not line:
            fail("timed out waiting for the demo to print the new name")
        if line.strip() == "name Mossy stone":
            break
    if not field.queryComponent().grabFocus():
        fail("the entry refused the focus")
    wait_for('the label "Name: Mossy stone"', lambda: find(pyatspi.ROLE_LABEL, "Name: Mossy stone"))
    if field.queryText().getText(0, -1) != "Mossy stone":
        fail("the field did not take the new text")

    # The keyboard focus shows as the focused state of that object alone.
    def focused_names(top):
        top.clearCache()
        return [o.name for o in pyatspi.findAllDescendants(top, lambda o: o is not None)
                if o.getState().contains(pyatspi.STATE_FOCUSED)]

    wait_for("the entry focused", lambda: field.getState().contains(pyatspi.STATE_FOCUSED))
    if focused_names(frame) != ["Name"]:
        fail("focused objects: %r" % focused_names(frame))

    area = wait_for('the multi-line entry "Notes"', lambda: find(pyatspi.ROLE_ENTRY, "Notes", notes))
    if area.queryText().getText(0, -1) != "first line\nsecond line":
        fail("unexpected notes text: %r" % area.queryText().getText(0, -1))
    area.queryEditableText().insertText(area.queryText().characterCount, "\nthird", 6)
    wait_for('the label "Lines: 3"', lambda: find(pyatspi.ROLE_LABEL, "Lines: 3", notes))

    unknown = []
    for top in (frame, notes):
        top.clearCache()
        for obj in pyatspi.findAllDescendants(top, lambda o: o is not None):
            if obj.getRole() == pyatspi.ROLE_UNKNOWN:
                unknown.append(obj.name)
    if unknown:
        fail("objects of role unknown: %r" % unknown)
    print("OK: two frames, button clicked, slider set, fields read and set, every role known", flush=True)
finally:
    cleanup()
