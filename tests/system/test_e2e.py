"""A whole session in a real window against a real peer, driven through the accessibility tree as
a person would: enter the link, connect, import a file on the Test Data page, Send All, receive
the peer's answer, compare it with the expected file, and check that the traffic logs hold
exactly the bytes that crossed the link.

    test_e2e.py VEXLIN tcp      TCP/IP Active to a peer listening on 127.0.0.1
    test_e2e.py VEXLIN serial   AsyncSerial over a pseudo-terminal pair made by socat

The peer reads the whole request, then answers with a known block. It is a thread of this
process; socat runs in a process group of its own.
"""

import contextlib
import os
import random
import select
import socket
import sys
import tempfile
import threading

import pyatspi

import xdriver as x

TITLE_IDLE = "Vexlin - [ Not Connected ]"
TITLE_CONNECTED = "Vexlin - [ Connected ]"
PEER_SECONDS = 60

# More than one read block of the program, and every byte value, so that nothing is lost or
# translated on the way. The answer stays within the 500 bytes that the receive pane keeps, so
# that the whole pane equals the expected file.
REQUEST = random.Random(1).randbytes(2500) + bytes(range(256))
ANSWER = bytes(range(256)) + b"\r\n\x00end of answer\n"


class Peer(threading.Thread):
    """Reads until it has len(REQUEST) bytes, then answers with ANSWER; records what came."""

    def __init__(self, link):
        super().__init__(daemon=True)
        self.link = link
        self.received = b""
        self.error = None

    def run(self):
        try:
            while len(self.received) < len(REQUEST):
                block = self.link.read()
                if not block:
                    raise x.Failure(f"the link ended after {len(self.received)} bytes")
                self.received += block
            self.link.write(ANSWER)
        except Exception as error:  # the test thread owns the outcome and reports it
            self.error = error

    def check(self):
        x.check(self.error is None, f"the peer failed: {self.error}")
        x.check(
            self.received == REQUEST,
            f"the peer got {len(self.received)} bytes that are not the imported file",
        )


class TcpLink:
    """The peer's end of a TCP link: a listener on 127.0.0.1 that takes one caller."""

    def __init__(self):
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.listener.settimeout(PEER_SECONDS)
        self.port = self.listener.getsockname()[1]
        self.socket = None

    def read(self):
        if self.socket is None:
            self.socket, _address = self.listener.accept()
            self.socket.settimeout(PEER_SECONDS)
        return self.socket.recv(65536)

    def write(self, data):
        self.socket.sendall(data)

    def close(self):
        for end in (self.socket, self.listener):
            if end is not None:
                end.close()


class SerialLink:
    """The peer's end of a pseudo-terminal pair; the program opens the other end by its path."""

    def __init__(self, path):
        self.device = os.open(path, os.O_RDWR | os.O_NOCTTY)

    def read(self):
        ready, _, _ = select.select([self.device], [], [], PEER_SECONDS)
        if not ready:
            raise x.Failure(f"no bytes came over the serial link within {PEER_SECONDS} s")
        return os.read(self.device, 65536)

    def write(self, data):
        while data:
            data = data[os.write(self.device, data) :]

    def close(self):
        os.close(self.device)


@contextlib.contextmanager
def serial_pair(folder):
    """Yields the program's device path, the peer's open end of a socat pty pair, and socat."""
    ours, theirs = os.path.join(folder, "ttyVexlin"), os.path.join(folder, "ttyPeer")
    with open(os.path.join(folder, "socat.log"), "wb") as log, x.started(
        ["socat", "-d", "-d", f"pty,raw,echo=0,link={ours}", f"pty,raw,echo=0,link={theirs}"],
        stderr=log,
    ) as socat:
        x.wait_until(lambda: os.path.exists(ours) and os.path.exists(theirs), 20, "socat's pair")
        link = SerialLink(theirs)
        try:
            yield ours, link, socat
        finally:
            link.close()


# --- what a person does --------------------------------------------------------------------


def press(root, name):
    x.do_action(x.wait_descendant(root, pyatspi.ROLE_PUSH_BUTTON, name), "Press")


def answer_box(app, caption, text):
    """Waits for the next message box, checks its caption and text, and presses its OK button."""
    box = x.wait_until(lambda: x.descendant(app, pyatspi.ROLE_ALERT), 60, f"the box {text!r}")
    said = [label.name for label in x.descendants(box, pyatspi.ROLE_LABEL) if label.name]
    x.check(
        box.name == caption and text in said,
        f"expected the box {caption!r}: {text!r}, got {box.name!r}: {said}",
    )
    press(box, "OK")
    x.wait_until(lambda: x.descendant(app, pyatspi.ROLE_ALERT) is None, 20, "the box to close")


def choose_file(app, path):
    """Answers the open-file dialog by typing the file's path."""
    dialog = x.wait_until(lambda: file_dialog(app), 30, "the file dialog")
    x.set_text(x.wait_descendant(dialog, pyatspi.ROLE_TEXT, "File name:"), path)
    press(dialog, "Open")
    x.wait_until(lambda: file_dialog(app) is None, 20, "the file dialog to close")


def file_dialog(app):
    found = [
        dialog
        for dialog in x.descendants(app, pyatspi.ROLE_DIALOG)
        if x.descendant(dialog, pyatspi.ROLE_TEXT, "File name:") is not None
    ]
    return found[0] if found else None


def turn_logs_on(app, folder):
    """Checks both record boxes and types a path for each; returns (rx path, tx path)."""
    paths = os.path.join(folder, "rx.log"), os.path.join(folder, "tx.log")
    labels = "Record all received data to:", "Record all transmitted data to:"
    for label, path in zip(labels, paths):
        box = x.wait_descendant(app, pyatspi.ROLE_CHECK_BOX, label)
        x.check(not box.getState().contains(pyatspi.STATE_CHECKED), f"{label!r} starts checked")
        # A click, not the accessible Toggle: Qt's Toggle emits no clicked(), the program's cue.
        x.click(box)
        edit = x.wait_descendant(app, pyatspi.ROLE_TEXT, label)
        x.wait_until(
            lambda edit=edit: edit.getState().contains(pyatspi.STATE_ENABLED),
            20,
            f"the path field {label!r} to be enabled by its check box",
        )
        x.set_text(edit, path)
    return paths


def choose_serial(app, pid, device):
    """Picks AsyncSerial from the Connect button's popup and types the device in the dialog."""
    title = "Asynchronous Serial Connection"
    windows = len(x.windows_of(pid))
    x.click(x.wait_descendant(app, pyatspi.ROLE_PUSH_BUTTON, "Connect"), button=3)
    # Qt keeps popup menus out of the accessibility tree: wait for the popup's window and take
    # the item by its mnemonic. A key typed in the instant between the popup's mapping and its
    # keyboard grab goes elsewhere, so type it again while the popup stays open.
    dialog = None
    while dialog is None:
        x.wait_until(lambda: len(x.windows_of(pid)) > windows, 20, "the connection-type popup")
        x.key("a")
        with contextlib.suppress(x.Failure):
            dialog = x.wait_descendant(app, pyatspi.ROLE_DIALOG, title, seconds=3)
    # The COM Port list is the one list that takes typing (its label is not tied to it).
    x.set_text(x.wait_descendant(dialog, pyatspi.ROLE_TEXT, ""), device)
    press(dialog, "OK")
    x.wait_until(
        lambda: x.descendant(app, pyatspi.ROLE_DIALOG, title) is None,
        20,
        "the serial dialog to close",
    )


def connect(app, pid, kind, target):
    if kind == "tcp":
        x.set_text(
            x.wait_descendant(app, pyatspi.ROLE_TEXT, "Machine Name (or IP Address)"), "127.0.0.1"
        )
        x.set_text(x.wait_descendant(app, pyatspi.ROLE_TEXT, "Machine Port"), str(target))
        press(app, "Connect")
        answer_box(app, "Success!", "Connected to remote system")
    else:
        choose_serial(app, pid, target)
        x.wait_descendant(app, pyatspi.ROLE_LABEL, "Asynchronous serial conenction")
        press(app, "Connect")
        answer_box(app, "Success", "Asynchronous connection created.")


def session(program, app, kind, folder, target):
    """Runs the session up to the comparison; returns the window and the two log paths."""
    window = x.wait_window(program, TITLE_IDLE)[0]
    request, expected = os.path.join(folder, "request.bin"), os.path.join(folder, "expected.bin")
    for path, data in ((request, REQUEST), (expected, ANSWER)):
        with open(path, "wb") as out:
            out.write(data)

    rx_log, tx_log = turn_logs_on(app, folder)
    connect(app, program.process.pid, kind, target)
    x.wait_until(lambda: x.window_title(window) == TITLE_CONNECTED, 20, "the connected title")

    x.do_action(x.tab(app, "Test Data"), "Press")
    press(app, "Import File")
    choose_file(app, request)
    press(app, "Send All")
    x.wait_until(lambda: size_of(rx_log) >= len(ANSWER), PEER_SECONDS, "the peer's answer")

    press(app, "Expected Data")
    choose_file(app, expected)
    answer_box(app, "Success", "Comparison resulted in no differences.")
    return window, rx_log, tx_log


def size_of(path):
    return os.path.getsize(path) if os.path.exists(path) else 0


def check_log(path, expected, what):
    with open(path, "rb") as log:
        logged = log.read()
    x.check(logged == expected, f"the {what} log holds {len(logged)} bytes that differ")


def test():
    kind = sys.argv[2]
    x.check(kind in ("tcp", "serial"), f"unknown link {kind!r}")
    x.limit_test_time(240)
    folder = tempfile.mkdtemp(prefix="e2e-", dir=os.environ["HOME"])
    with contextlib.ExitStack() as stack:
        if kind == "tcp":
            link = TcpLink()
            stack.callback(link.close)
            target = link.port
        else:
            target, link, _socat = stack.enter_context(serial_pair(folder))
        peer = Peer(link)
        peer.start()
        program = stack.enter_context(x.started([sys.argv[1]]))

        app = x.wait_until(
            lambda: x.application_of(program.process.pid), 60, "the accessible application"
        )
        try:
            window, rx_log, tx_log = session(program, app, kind, folder, target)
        except x.Failure:
            print(f"The program's accessibility tree:\n{x.tree(app)}", file=sys.stderr)
            raise
        peer.join(PEER_SECONDS)
        peer.check()
        check_log(tx_log, REQUEST, "transmit")
        check_log(rx_log, ANSWER, "receive")

        x.press_close_box(window)
        status = program.wait_exit(30)
        x.check(status == 0, f"exit status {status}, expected 0")
        x.check(not program.members_left(), "processes of the program are still running")


if __name__ == "__main__":
    x.run(test)
