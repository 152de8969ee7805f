"""Shows the program on a desktop of 144 dots per inch, one and a half times the usual, next to
one of 96: the window grows with the desktop's fonts, and each box of the Test Data page's panes
still shows its border on all four sides, as the screen shows it."""

import sys

import pyatspi

import xdriver as x

TITLE = "Vexlin - [ Not Connected ]"
BOXES = (
    "Data to Send (hex)",
    "Data to Send (ASCII)",
    "Data Received (hex)",
    "Data Received (ASCII)",
)
# A frame line is grey; the page around the boxes and their inside are near white.
DARKEST_BACKGROUND = 215
PAINTED_INSIDE = 240


def brightness(pixel):
    return sum(pixel) / 3


def missing_sides(pixels, box):
    """The sides of box (left, top, width, height, in pixels of the grab) that show no line of
    frame colour along their middle eight tenths, within two pixels inside the edge."""
    left, top, width, height = box
    columns = range(left + width // 10, left + width - width // 10)
    rows = range(top + height // 10, top + height - height // 10)

    def is_line(points):
        dark = sum(brightness(pixels[py][px]) < DARKEST_BACKGROUND for px, py in points)
        return dark >= 0.9 * len(points)

    sides = {
        "top": [[(px, py) for px in columns] for py in (top, top + 1)],
        "bottom": [[(px, py) for px in columns] for py in (top + height - 2, top + height - 1)],
        "left": [[(px, py) for py in rows] for px in (left, left + 1)],
        "right": [[(px, py) for py in rows] for px in (left + width - 2, left + width - 1)],
    }
    return [name for name, lines in sides.items() if not any(is_line(line) for line in lines)]


def window_size(program_path):
    """Starts the program, measures its window in screen pixels and closes it again."""
    with x.started([program_path]) as program:
        window = x.wait_window(program, TITLE)[0]
        size = x.window_geometry(window)[2:]
        x.press_close_box(window)
        program.wait_exit(30)
        return size


def check_boxes(program_path):
    with x.started([program_path]) as program:
        window = x.wait_window(program, TITLE)[0]
        app = x.wait_until(
            lambda: x.application_of(program.process.pid), 30, "the accessible application"
        )
        x.wait_descendant(app, pyatspi.ROLE_PUSH_BUTTON, "Connect")
        x.key("ctrl+Tab")
        boxes = [x.wait_descendant(app, pyatspi.ROLE_TEXT, name) for name in BOXES]
        x.wait_until(
            lambda: all(box.getState().contains(pyatspi.STATE_SHOWING) for box in boxes),
            20,
            "the Test Data page",
        )
        # The accessible places are the program's own units; the grab is in screen pixels.
        main = x.descendant(app, pyatspi.ROLE_DIALOG, TITLE).queryComponent()
        logical = main.getExtents(pyatspi.DESKTOP_COORDS)
        left, top, width, height = x.window_geometry(window)
        scale = width / logical.width
        places = {}
        for name, box in zip(BOXES, boxes):
            extents = box.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            places[name] = tuple(
                round(value * scale)
                for value in (
                    extents.x - logical.x,
                    extents.y - logical.y,
                    extents.width,
                    extents.height,
                )
            )

        def painted():
            pixels = x.screen_pixels(left, top, width, height)
            for box_left, box_top, box_width, box_height in places.values():
                centre = pixels[box_top + box_height // 2][box_left + box_width // 4]
                if brightness(centre) < PAINTED_INSIDE:
                    return None
            return pixels

        pixels = x.wait_until(painted, 20, "the panes' boxes to be painted")
        faults = []
        for name, place in places.items():
            x.report(f"{name}: {place[2]}x{place[3]}+{place[0]}+{place[1]} in the window")
            missing = missing_sides(pixels, place)
            if missing:
                faults.append(f"{name!r} shows no border at its {', '.join(missing)}")
        x.check(not faults, "; ".join(faults))


def test():
    x.limit_test_time(180)
    usual = window_size(sys.argv[1])
    x.set_desktop_resources("Xft.dpi:\t144\n")
    dense = window_size(sys.argv[1])
    x.report(f"window {usual[0]}x{usual[1]} at 96 dpi, {dense[0]}x{dense[1]} at 144 dpi")
    x.check(
        dense[0] >= 1.4 * usual[0] and dense[1] >= 1.4 * usual[1],
        "the window did not grow with the desktop's fonts",
    )
    check_boxes(sys.argv[1])


if __name__ == "__main__":
    x.run(test)
