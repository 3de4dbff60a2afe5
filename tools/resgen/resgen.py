#!/usr/bin/python3
"""Draws every picture the viewer's resource script names and writes it in the format the
resource compiler embeds: bitmaps, icons, button regions and the synchronisation animation.

usage: resgen.py OUTPUT_DIR"""

import os
import sys

import formats
import pictures


def main():
    if len(sys.argv) != 2:
        print("usage: resgen.py OUTPUT_DIR", file=sys.stderr)
        return 2
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)

    def path(name):
        return os.path.join(out, name)

    formats.write_bmp(path("splash.bmp"), pictures.splash())
    formats.write_bmp(path("texture.bmp"), pictures.texture())
    formats.write_bmp(path("logo.bmp"), pictures.logo())
    formats.write_bmp(path("check-mark.bmp"), pictures.check_mark())
    formats.write_bmp(path("menu-logo-strip.bmp"), pictures.menu_logo_strip())
    formats.write_bmp(path("volume-on.bmp"), pictures.volume_picture(False))
    formats.write_bmp(path("volume-muted.bmp"), pictures.volume_picture(True))

    menu = {4000: "exit", 4006: "settings", 4007: "help", 4008: "about", 4009: "channels",
            4010: "guide", 1234: "video", 2143: "size", 3412: "audio", 4321: "status",
            5016: "remote", 4028: "record", 4029: "live"}
    for picture_id, kind in menu.items():
        formats.write_bmp(path(f"menu-{picture_id}.bmp"), pictures.menu_picture(kind))

    for button_id, symbol in pictures.BUTTONS.items():
        for pressed in (False, True):
            formats.write_bmp(path(f"button-{button_id + pressed}.bmp"),
                              pictures.oval_button(symbol, pressed))
    for pressed in (False, True):
        formats.write_bmp(path(f"button-{1015 + pressed}.bmp"), pictures.switch_button(pressed))
    for number in range(1, 13):
        button_id = 1019 + 2 * (number - 1)
        for pressed in (False, True):
            formats.write_bmp(path(f"button-{button_id + pressed}.bmp"),
                              pictures.favourite_button(number, pressed))

    for region_id, (shape, w, h) in {1: (pictures.oval_shape, 80, 40),
                                     2: (pictures.rounded_shape, 45, 40),
                                     3: (pictures.round_shape, 32, 30)}.items():
        rects = formats.region_rectangles(shape, w, h)
        formats.write_region(path(f"region-{region_id}.rgn"), rects)

    formats.write_ico(path("vistrel.ico"), [pictures.icon("vistrel", n) for n in (16, 32, 48)])
    for name in ("connection", "update", "forum", "contact"):
        formats.write_ico(path(f"{name}.ico"), [pictures.icon(name, n) for n in (16, 32)])

    formats.write_avi(path("sync.avi"), pictures.sync_frames(), 12)
    return 0


if __name__ == "__main__":
    sys.exit(main())
