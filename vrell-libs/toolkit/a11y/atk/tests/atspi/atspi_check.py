#!/usr/bin/env python3
"""Drives the accessibility demo through AT-SPI: finds the frame "Olvenic",
clicks its push button and checks that the click reached the frame, then
sets the slider's value. Run under dbus-run-session; prints "SKIP: ..." and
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

    demo = subprocess.Popen([DEMO, "60"], stdout=subprocess.PIPE, text=True)
    children.append(demo)
    ready, _, _ = select.select([demo.stdout], [], [], 15)
    line = demo.stdout.readline() if ready else ""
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

    def find_frame():
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is None:
                continue
            for child in app:
                if child is not None and child.getRole() == pyatspi.ROLE_FRAME and child.name == "Olvenic":
                    return child
        return None

    frame = wait_for('a frame named "Olvenic"', find_frame)

    def find(role, name):
        frame.clearCache()
        return pyatspi.findDescendant(frame, lambda o: o is not None and o.getRole() == role and o.name == name)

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
    print("OK: frame found, button clicked, slider set", flush=True)
finally:
    cleanup()
