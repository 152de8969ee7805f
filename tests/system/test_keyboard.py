"""Uses the program by keyboard alone in a real X window with no window manager: a shortcut
opens a box, Enter closes it, and the same shortcut works again; a dialog closed with Escape and
a menu reached by its mnemonic leave the keyboard with the main window too. Without a window
manager nobody but the program gives the keyboard back when a box closes."""

import sys

import pyatspi

import xdriver as x

TITLE = "Vexlin - [ Not Connected ]"
HELP = "Vexlin Help"
TYPE_DATA = "Type Data"


def alert(app):
    return x.descendant(app, pyatspi.ROLE_ALERT)


def dialog(app, caption):
    return x.descendant(app, pyatspi.ROLE_DIALOG, caption)


def close_help(app, what):
    """Expects the help box and closes it with Enter."""
    box = x.wait_until(lambda: alert(app), 20, f"the help box after {what}")
    x.check(box.name == HELP, f"{what} opened {box.name!r}, expected {HELP!r}")
    x.key("Return")
    x.wait_until(lambda: alert(app) is None, 20, "the help box to close on Enter")


def help_by_mnemonics(program, app):
    """Opens the Help menu with Alt+H and takes its item with H."""
    pid = program.process.pid
    windows = len(x.windows_of(pid))
    x.key("alt+h")
    x.wait_until(lambda: len(x.windows_of(pid)) > windows, 20, "the Help menu on Alt+H")

    # A key typed in the instant between the menu's mapping and its keyboard grab goes
    # elsewhere: type it again while no box came and the menu is still open.
    def box_or_again():
        if alert(app) is not None:
            return True
        if len(x.windows_of(pid)) > windows:
            x.key("h")
        return False

    x.wait_until(box_or_again, 20, "the help box on H in the Help menu", interval=0.5)


def test():
    x.limit_test_time(120)
    with x.started([sys.argv[1]]) as program:
        x.wait_window(program, TITLE)
        app = x.wait_until(
            lambda: x.application_of(program.process.pid), 30, "the accessible application"
        )
        x.wait_descendant(app, pyatspi.ROLE_PUSH_BUTTON, "Connect")
        x.key("F1")
        close_help(app, "F1")
        # Each of these must reach the main window after the box or dialog before it closed.
        x.key("F1")
        close_help(app, "F1 after a box")

        x.key("ctrl+t")
        x.wait_until(lambda: dialog(app, TYPE_DATA), 20, "the Type Data dialog after Ctrl+T")
        x.key("Escape")
        x.wait_until(lambda: dialog(app, TYPE_DATA) is None, 20, "Escape to close Type Data")

        help_by_mnemonics(program, app)
        close_help(app, "Alt+H, H after a dialog")
        x.check(program.process.poll() is None, "the program ended")


if __name__ == "__main__":
    x.run(test)
