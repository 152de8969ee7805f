"""The Conversation page in a real window against a real peer, read and driven through the
accessibility tree as a screen reader user would: connect, type a request into the Send line,
press Enter, and read the rows (the link's, the request's and the reply's) from the table's cells.
Then the same request goes out by a real click on Send All of the Test Data page. Prints, for both,
how long after the key or the click the peer's first byte came (a figure, not a check)."""

import subprocess
import socket
import sys
import threading
import time

import pyatspi

import xdriver as x

TITLE_CONNECTED = "Vexlin - [ Connected ]"
REQUEST = bytes.fromhex("72 65 71")
REPLY = b"ok\r\n"
PEER_SECONDS = 60
DIRECTION, HEX = 2, 4  # the table's columns


class Peer(threading.Thread):
    """Takes one caller; answers each request with REPLY and notes when its first byte came."""

    def __init__(self):
        super().__init__(daemon=True)
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.listener.settimeout(PEER_SECONDS)
        self.port = self.listener.getsockname()[1]
        self.first_bytes = []
        self.error = None

    def run(self):
        try:
            link, _address = self.listener.accept()
            link.settimeout(PEER_SECONDS)
            for _request in range(2):
                received = b""
                while len(received) < len(REQUEST):
                    block = link.recv(65536)
                    if not received:
                        self.first_bytes.append(time.monotonic())
                    if not block:
                        raise x.Failure("the link ended")
                    received += block
                x.check(received == REQUEST, f"the peer got {received!r}")
                link.sendall(REPLY)
        except Exception as error:  # the test thread owns the outcome and reports it
            self.error = error


def press(root, name):
    x.do_action(x.wait_descendant(root, pyatspi.ROLE_PUSH_BUTTON, name), "Press")


def answer_box(app, text):
    box = x.wait_until(lambda: x.descendant(app, pyatspi.ROLE_ALERT), 60, f"the box {text!r}")
    press(box, "OK")
    x.wait_until(lambda: x.descendant(app, pyatspi.ROLE_ALERT) is None, 20, "the box to close")


def rows(table):
    """The table's rows as its cells read: the direction, then the Hex column."""
    cells = table.queryTable()
    return [
        f"{cells.getAccessibleAt(row, DIRECTION).name} {cells.getAccessibleAt(row, HEX).name}"
        for row in range(cells.nRows)
    ]


def first_byte_after(peer, count, act):
    """Runs act (a key or a click); the milliseconds until the peer's next first byte."""
    started = time.monotonic()
    act()
    x.wait_until(lambda: len(peer.first_bytes) >= count, PEER_SECONDS, "the peer's request")
    return (peer.first_bytes[count - 1] - started) * 1000


def test():
    x.limit_test_time(180)
    peer = Peer()
    peer.start()
    with x.started([sys.argv[1]]) as program:
        app = x.wait_until(
            lambda: x.application_of(program.process.pid), 60, "the accessible application"
        )
        window = x.wait_window(program, "Vexlin - [ Not Connected ]")[0]
        x.set_text(
            x.wait_descendant(app, pyatspi.ROLE_TEXT, "Machine Name (or IP Address)"), "127.0.0.1"
        )
        x.set_text(x.wait_descendant(app, pyatspi.ROLE_TEXT, "Machine Port"), str(peer.port))
        press(app, "Connect")
        answer_box(app, "Connected to remote system")
        x.wait_until(lambda: x.window_title(window) == TITLE_CONNECTED, 20, "the connected title")

        x.do_action(x.tab(app, "Conversation"), "Press")
        send_line = x.wait_descendant(app, pyatspi.ROLE_TEXT, "Send")
        x.click(send_line)
        x.set_text(send_line, REQUEST.hex(" ").upper())
        enter_ms = first_byte_after(peer, 1, lambda: x.key("Return"))

        table = x.wait_descendant(app, pyatspi.ROLE_TABLE, "Conversation")
        expected = [
            f"\u2014 Connected to 127.0.0.1:{peer.port}",
            "Tx 72 65 71",
            "Rx " + REPLY.hex(" ").upper(),
        ]
        x.wait_until(lambda: rows(table) == expected, 20, f"the rows {expected}")

        # The same request by a real click on Send All, from the Type Data dialog's bytes.
        x.key("ctrl+t")
        dialog = x.wait_descendant(app, pyatspi.ROLE_DIALOG, "Type Data")
        x.set_text(x.wait_descendant(dialog, pyatspi.ROLE_TEXT, "Bytes"), REQUEST.hex(" "))
        press(dialog, "OK")
        send_all = x.wait_descendant(app, pyatspi.ROLE_PUSH_BUTTON, "Send All")
        box = send_all.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        subprocess.run(
            ["xdotool", "mousemove", "--sync", str(box.x + box.width // 2),
             str(box.y + box.height // 2)],
            check=True,
        )
        click_ms = first_byte_after(
            peer, 2, lambda: subprocess.run(["xdotool", "click", "1"], check=True)
        )
        peer.join(PEER_SECONDS)
        x.check(peer.error is None, f"the peer failed: {peer.error}")
        x.report(
            f"first byte at the peer: {enter_ms:.1f} ms after Enter in the Send line, "
            f"{click_ms:.1f} ms after a click on Send All"
        )

        x.press_close_box(window)
        status = program.wait_exit(30)
        x.check(status == 0, f"exit status {status}, expected 0")


if __name__ == "__main__":
    x.run(test)
