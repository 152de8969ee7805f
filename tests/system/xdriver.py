"""Drives the built program in a real X window, as a person would: by its window, by the X close
box and through the accessibility tree.

Runs inside xsession.sh, which gives each test its own display, session bus, home and settings.
Every wait is on a condition with a deadline; every process started here runs in a process group
of its own that is killed on any way out, so a failing test leaves nothing behind.
"""

import contextlib
import ctypes
import ctypes.util
import os
import re
import signal
import subprocess
import sys
import time
import traceback

import pyatspi

POLL_SECONDS = 0.05


class Failure(Exception):
    """A check of the test did not hold."""


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_until(probe, seconds, what, interval=POLL_SECONDS):
    """Returns the first true value of probe(), or fails naming what did not happen in time."""
    deadline = time.monotonic() + seconds
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {seconds} s waiting for {what}")
        time.sleep(interval)


def limit_test_time(seconds):
    """Fails the whole test, through the normal clean-up, when it runs longer than seconds."""

    def expired(_signum, _frame):
        raise Failure(f"the test did not finish within {seconds} s")

    signal.signal(signal.SIGALRM, expired)
    signal.alarm(seconds)


def _die_with_parent():
    # A harness killed from outside (a CTest timeout) must not leave its children running.
    libc = ctypes.CDLL(None, use_errno=True)
    pr_set_pdeathsig = 1
    libc.prctl(pr_set_pdeathsig, signal.SIGKILL)


class Group:
    """A process started in a new process group; kill() ends the whole group."""

    def __init__(self, argv, **popen_args):
        self.argv = argv
        self.started = time.monotonic()
        self.process = subprocess.Popen(
            argv, start_new_session=True, preexec_fn=_die_with_parent, **popen_args
        )

    def kill(self):
        with contextlib.suppress(ProcessLookupError):
            os.killpg(self.process.pid, signal.SIGKILL)
        with contextlib.suppress(subprocess.TimeoutExpired):
            self.process.wait(timeout=10)

    def wait_exit(self, seconds):
        try:
            return self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            raise Failure(f"{self.argv[0]} did not end within {seconds} s") from None

    def members_left(self):
        """Processes still in the group (zombies excluded), e.g. after its leader has ended."""
        left = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/stat", encoding="ascii", errors="replace") as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[2]) == self.process.pid and fields[0] != "Z":
                left.append(int(entry))
        return left


@contextlib.contextmanager
def started(argv, **popen_args):
    """Runs argv in a group of its own for the time of the with-block, and kills the group then."""
    group = Group(argv, **popen_args)
    try:
        yield group
    finally:
        group.kill()


# --- X windows ---------------------------------------------------------------------------------


def find_windows(title):
    """Ids of the mapped windows whose title is exactly title."""
    pattern = "^" + re.escape(title) + "$"
    found = subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--name", pattern],
        capture_output=True,
        text=True,
        check=False,
    )
    return [int(line) for line in found.stdout.split()]


def windows_of(pid):
    """Ids of the mapped windows of process pid, popup menus included."""
    found = subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
        capture_output=True,
        text=True,
        check=False,
    )
    return [int(line) for line in found.stdout.split()]


def key(*keys):
    """Types keys (xdotool key names) to whatever has the keyboard, as a person does."""
    subprocess.run(["xdotool", "key", *keys], check=True)


def wait_window(program, title, seconds=60):
    """Waits until program maps a window titled title; fails at once if program ends first.
    Looks often, so that the time to the window can be measured."""

    def shown():
        status = program.process.poll()
        check(status is None, f"{program.argv[0]} ended with status {status} before its window")
        return find_windows(title)

    return wait_until(shown, seconds, f"a window titled {title!r}", interval=0.01)


def window_title(window):
    named = subprocess.run(
        ["xdotool", "getwindowname", str(window)], capture_output=True, text=True, check=False
    )
    return named.stdout.rstrip("\n") if named.returncode == 0 else None


def window_geometry(window):
    """(left, top, width, height) of the window on the screen, in the screen's pixels."""
    shown = subprocess.run(
        ["xdotool", "getwindowgeometry", "--shell", str(window)],
        capture_output=True,
        text=True,
        check=True,
    )
    values = dict(line.split("=", 1) for line in shown.stdout.split())
    return tuple(int(values[name]) for name in ("X", "Y", "WIDTH", "HEIGHT"))


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int),
        ("data", ctypes.c_long * 5),
    ]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def _xlib():
    """libX11 with the prototypes used here."""
    xlib = ctypes.CDLL(ctypes.util.find_library("X11"))
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XSendEvent.argtypes = [
        ctypes.c_void_p,
        ctypes.c_ulong,
        ctypes.c_int,
        ctypes.c_long,
        ctypes.POINTER(_XEvent),
    ]
    xlib.XChangeProperty.argtypes = [
        ctypes.c_void_p,
        ctypes.c_ulong,
        ctypes.c_ulong,
        ctypes.c_ulong,
        ctypes.c_int,
        ctypes.c_int,
        ctypes.c_char_p,
        ctypes.c_int,
    ]
    xlib.XGetImage.restype = ctypes.c_void_p
    xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2
    xlib.XGetImage.argtypes += [ctypes.c_uint] * 2 + [ctypes.c_ulong, ctypes.c_int]
    xlib.XGetPixel.restype = ctypes.c_ulong
    xlib.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
    xlib.XDestroyImage.argtypes = [ctypes.c_void_p]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return xlib


@contextlib.contextmanager
def _display():
    xlib = _xlib()
    display = xlib.XOpenDisplay(None)
    check(display, "cannot open the X display")
    try:
        yield xlib, display
    finally:
        xlib.XCloseDisplay(display)


def press_close_box(window):
    """Asks the window to close exactly as a window manager's close box does (WM_DELETE_WINDOW)."""
    with _display() as (xlib, display):
        client_message = 33
        event = _XEvent()
        event.xclient.type = client_message
        event.xclient.window = window
        event.xclient.message_type = xlib.XInternAtom(display, b"WM_PROTOCOLS", False)
        event.xclient.format = 32
        event.xclient.data[0] = xlib.XInternAtom(display, b"WM_DELETE_WINDOW", False)
        check(xlib.XSendEvent(display, window, False, 0, ctypes.byref(event)), "XSendEvent failed")
        xlib.XFlush(display)


def set_desktop_resources(text):
    """Gives the display the desktop settings text as xrdb does, e.g. "Xft.dpi:\t144\n" (with
    the tab that xrdb writes after the colon); programs started afterwards read it."""
    xa_resource_manager, xa_string, prop_mode_replace = 23, 31, 0
    data = text.encode()
    with _display() as (xlib, display):
        root = xlib.XDefaultRootWindow(display)
        xlib.XChangeProperty(
            display, root, xa_resource_manager, xa_string, 8, prop_mode_replace, data, len(data)
        )
        xlib.XFlush(display)


def screen_pixels(left, top, width, height):
    """What the screen shows in the rectangle: rows of (red, green, blue)."""
    all_planes, z_pixmap = (1 << 64) - 1, 2
    with _display() as (xlib, display):
        root = xlib.XDefaultRootWindow(display)
        image = xlib.XGetImage(display, root, left, top, width, height, all_planes, z_pixmap)
        check(image, f"cannot read the screen at {width}x{height}+{left}+{top}")
        try:
            rows = []
            for y in range(height):
                values = [xlib.XGetPixel(image, x, y) for x in range(width)]
                rows.append([(v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF) for v in values])
            return rows
        finally:
            xlib.XDestroyImage(image)


# --- the accessibility tree --------------------------------------------------------------------


def application_of(pid):
    """The accessible application of process pid, once it has registered, else None."""
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        with contextlib.suppress(Exception):
            if app is not None and app.get_process_id() == pid:
                return app
    return None


def descendants(root, role, name=None):
    """Every accessible below root with the role (a pyatspi.ROLE_*) and, if given, the name.
    Parts of the tree that vanish during the walk (a dialog closing) are passed over."""
    found = []
    pending = [root]
    while pending:
        acc = pending.pop()
        try:
            children = [child for child in acc if child is not None]
            if acc is not root and acc.getRole() == role and (name is None or acc.name == name):
                found.append(acc)
        except Exception:  # noqa: BLE001 - the object went away while we looked at it
            continue
        pending.extend(reversed(children))
    return found


def descendant(root, role, name=None):
    """The first accessible below root with the role and name, or None."""
    found = descendants(root, role, name)
    return found[0] if found else None


def wait_descendant(root, role, name, seconds=20):
    return wait_until(
        lambda: descendant(root, role, name),
        seconds,
        f"a {getattr(role, 'value_nick', role)} named {name!r}",
    )


def tab(root, name, seconds=20):
    """The tab named name in a tab bar below root (pages may carry the page-tab role too)."""

    def find():
        for bar in descendants(root, pyatspi.ROLE_PAGE_TAB_LIST):
            found = descendant(bar, pyatspi.ROLE_PAGE_TAB, name)
            if found is not None:
                return found
        return None

    return wait_until(find, seconds, f"the tab {name!r}")


def do_action(acc, name):
    """Performs the accessible action called name (Press, Toggle, ...) on acc."""
    action = acc.queryAction()
    offered = [action.getName(index) for index in range(action.nActions)]
    check(name in offered, f"{acc.name!r} offers {offered}, not {name!r}")
    check(action.doAction(offered.index(name)), f"{name} on {acc.name!r} failed")


def click(acc, button=1):
    """Clicks a mouse button (1 left, 3 right) in the middle of acc, with the real pointer."""
    box = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    centre = (box.x + box.width // 2, box.y + box.height // 2)
    subprocess.run(
        ["xdotool", "mousemove", "--sync", str(centre[0]), str(centre[1]), "click", str(button)],
        check=True,
    )


def set_text(acc, text):
    check(acc.queryEditableText().setTextContents(text), f"cannot type into {acc.name!r}")


def tree(acc, depth=0):
    """The accessibility tree below acc as indented text, to show what a failing test saw."""
    lines = [f"{'  ' * depth}{acc.getRoleName()} {acc.name!r}"]
    for child in acc:
        if child is not None:
            lines.append(tree(child, depth + 1))
    return "\n".join(lines)


def report(message):
    print(message, flush=True)


def run(test):
    """Runs test() and turns its outcome into the exit status CTest reads."""
    try:
        test()
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr, flush=True)
        sys.exit(1)
    except Exception:  # noqa: BLE001 - any other error fails the test just as clearly
        traceback.print_exc()
        print("FAIL: the test itself broke", file=sys.stderr, flush=True)
        sys.exit(1)
    report("PASS")
