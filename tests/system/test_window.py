"""Starts the program in a real X window, finds its main window and its three pages (Connect
Settings first and shown), closes it with the close box and expects exit status 0. Prints how
long the window took to appear."""

import sys
import time

import pyatspi

import xdriver as x

TITLE = "Vexlin - [ Not Connected ]"
TABS = ("Connect Settings", "Test Data", "Conversation")


def test():
    x.limit_test_time(120)
    with x.started([sys.argv[1]]) as program:
        window = x.wait_window(program, TITLE)
        shown = time.monotonic() - program.started
        x.report(f"window shown {shown * 1000:.0f} ms after start")
        x.check(len(window) == 1, f"expected one window titled {TITLE!r}, found {len(window)}")

        app = x.wait_until(
            lambda: x.application_of(program.process.pid), 30, "the accessible application"
        )
        bar = x.tab(app, TABS[0]).parent
        tabs = [tab.name for tab in x.descendants(bar, pyatspi.ROLE_PAGE_TAB)]
        x.check(tabs == list(TABS), f"the tabs read {tabs}, expected {list(TABS)}")
        # Qt 6.4 marks no tab selected: the page's own Connect button shows which page is up.
        connect = x.wait_descendant(app, pyatspi.ROLE_PUSH_BUTTON, "Connect")
        x.check(connect.getState().contains(pyatspi.STATE_SHOWING), "Connect Settings is not shown")

        x.press_close_box(window[0])
        status = program.wait_exit(30)
        x.check(status == 0, f"exit status {status}, expected 0")
        x.check(not program.members_left(), "processes of the program are still running")


if __name__ == "__main__":
    x.run(test)
