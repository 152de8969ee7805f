"""A send to a peer that takes nothing, in a real window: after a second the "Sending" window
shows how far the send got; the send then ends early, and the "Transmission incomplete." box says
how many bytes went and why. The transmit log holds exactly those bytes while the box is open.

    test_stall.py VEXLIN cancel   TCP/IP Active: Cancel, clicked with the real pointer, ends the
                                  send; the peer gets exactly the bytes that went, and the link
                                  stays connected
    test_stall.py VEXLIN gone     AsyncSerial over a socat pty pair whose far end is never read:
                                  socat ends during the send, as an adapter pulled out, and the
                                  link closes
    test_stall.py VEXLIN close    TCP/IP Active: the main window's close box, pressed while the
                                  "Sending" window shows, ends the send and then the program,
                                  without a box; the peer gets exactly the bytes that the
                                  transmit log holds
"""

import contextlib
import os
import random
import re
import signal
import socket
import sys
import tempfile

import pyatspi

import test_e2e as e2e
import xdriver as x

# Far more than the link holds while the peer reads nothing.
DATA = random.Random(2).randbytes(32 * 1024 * 1024)
SENT = re.compile(r"^Sent (\d+) of (\d+) bytes\. (.*)$")
CANCELLED = ("The send was cancelled.",)
DEVICE_GONE = ("The device reported an input/output error.", "The device is no longer there.")


def wait_window_text(app):
    """The "Sending" window and the count it shows, once it is up."""

    def probe():
        for dialog in x.descendants(app, pyatspi.ROLE_DIALOG, "Sending"):
            for label in x.descendants(dialog, pyatspi.ROLE_LABEL):
                match = re.match(r"^Sent (\d+) of (\d+) bytes$", label.name or "")
                if match:
                    return dialog, int(match.group(1)), int(match.group(2))
        return None

    return x.wait_until(probe, 60, 'the "Sending" window')


def incomplete_box(app, reasons, tx_log):
    """Checks the box of the short send, its reason, and that the transmit log holds what went
    while the box is open; presses its OK, and returns the count it gives."""
    box = x.wait_until(lambda: x.descendant(app, pyatspi.ROLE_ALERT), 60, "the failure box")
    said = [label.name for label in x.descendants(box, pyatspi.ROLE_LABEL) if label.name]
    details = [SENT.match(text) for text in said if SENT.match(text)]
    x.check(
        box.name == "Transmit Failure" and "Transmission incomplete." in said and details,
        f"expected the box of a short send, got {box.name!r}: {said}",
    )
    match = details[0]
    x.check(
        match.group(3) in reasons and int(match.group(2)) == len(DATA),
        f"the box says {match.group(0)!r}",
    )
    sent = int(match.group(1))
    with open(tx_log, "rb") as log:
        x.check(log.read() == DATA[:sent], "while the box is open, the transmit log lacks the send")
    e2e.press(box, "OK")
    x.wait_until(lambda: x.descendant(app, pyatspi.ROLE_ALERT) is None, 20, "the box to close")
    return sent


def read_exactly(link, count):
    received = b""
    while len(received) < count:
        block = link.recv(min(65536, count - len(received)))
        x.check(block, f"the link ended after {len(received)} bytes")
        received += block
    return received


def end_send(app, mode, dialog, socat, tx_log):
    """Ends the send under way: by its Cancel, or by taking the device away."""
    if mode == "cancel":
        x.click(x.wait_descendant(dialog, pyatspi.ROLE_PUSH_BUTTON, "Cancel"))
        return incomplete_box(app, CANCELLED, tx_log)
    # socat ends as asked: its pseudo-terminals hang up and their names go.
    socat.process.send_signal(signal.SIGTERM)
    return incomplete_box(app, DEVICE_GONE, tx_log)


def close_during_send(program, window, peer, tx_log):
    """Presses the main window's close box while the send waits; the program must end at once,
    and the peer get what the transmit log holds, a part of the data."""
    x.press_close_box(window)
    status = program.wait_exit(30)
    x.check(status == 0, f"exit status {status}, expected 0")
    with open(tx_log, "rb") as log:
        logged = log.read()
    x.check(0 < len(logged) < len(DATA), f"the transmit log holds {len(logged)} bytes")
    x.check(logged == DATA[: len(logged)], "the transmit log holds other bytes")
    received = b""
    while block := peer.recv(65536):
        received += block
    x.check(received == logged, f"the peer got {len(received)} bytes, the log {len(logged)}")


def test():
    mode = sys.argv[2]
    x.check(mode in ("cancel", "gone", "close"), f"unknown mode {mode!r}")
    x.limit_test_time(240)
    folder = tempfile.mkdtemp(prefix="stall-", dir=os.environ["HOME"])
    data_path = os.path.join(folder, "large.bin")
    with open(data_path, "wb") as out:
        out.write(DATA)
    with contextlib.ExitStack() as stack:
        socat = None
        if mode != "gone":
            listener = stack.enter_context(socket.create_server(("127.0.0.1", 0)))
            kind, target = "tcp", listener.getsockname()[1]
        else:
            # The peer's end stays open and is never read.
            target, _link, socat = stack.enter_context(e2e.serial_pair(folder))
            kind = "serial"
        program = stack.enter_context(x.started([sys.argv[1]]))
        window = x.wait_window(program, e2e.TITLE_IDLE)[0]
        app = x.wait_until(
            lambda: x.application_of(program.process.pid), 60, "the accessible application"
        )
        try:
            _rx_log, tx_log = e2e.turn_logs_on(app, folder)
            e2e.connect(app, program.process.pid, kind, target)
            if kind == "tcp":
                peer = stack.enter_context(listener.accept()[0])
                peer.settimeout(e2e.PEER_SECONDS)
            x.do_action(x.tab(app, "Test Data"), "Press")
            e2e.press(app, "Import File")
            e2e.choose_file(app, data_path)
            e2e.press(app, "Send All")

            dialog, shown, total = wait_window_text(app)
            x.check(0 < shown < total == len(DATA), f"the window counts {shown} of {total}")
            if mode != "close":
                sent = end_send(app, mode, dialog, socat, tx_log)
        except x.Failure:
            print(f"The program's accessibility tree:\n{x.tree(app)}", file=sys.stderr)
            raise
        if mode == "close":
            close_during_send(program, window, peer, tx_log)
            return
        x.check(sent >= shown, f"the box says {sent} bytes went, the window showed {shown}")
        if kind == "tcp":
            x.check(read_exactly(peer, sent) == DATA[:sent], "the peer got other bytes")
            x.check(x.window_title(window) == e2e.TITLE_CONNECTED, "the link did not stay up")
        else:
            x.wait_until(
                lambda: x.window_title(window) == e2e.TITLE_IDLE, 20, "the link to close"
            )

        x.press_close_box(window)
        status = program.wait_exit(30)
        x.check(status == 0, f"exit status {status}, expected 0")


if __name__ == "__main__":
    x.run(test)
