"""The viewer's pictures: a dark, calm theme of deep blue-grey surfaces, one cool blue accent and
a warm amber for highlights. Shapes are drawn four times larger and scaled down, so every edge
is smooth."""

import math
import random

from PIL import Image, ImageDraw, ImageFilter, ImageFont

SCALE = 4

BG0 = (11, 14, 19)
BG1 = (21, 27, 35)
BG2 = (33, 41, 52)
BG3 = (46, 57, 71)
LINE = (70, 86, 104)
TEXT = (232, 238, 242)
MUTED = (140, 156, 172)
ACCENT = (63, 167, 214)
AMBER = (224, 164, 88)
GREEN = (92, 196, 132)
RED = (222, 94, 94)
MENU = (240, 240, 240)
MAGENTA = (255, 0, 255)

FONT_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
FONT_BOOK = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def font(size, bold=True):
    return ImageFont.truetype(FONT_BOLD if bold else FONT_BOOK, size)


def canvas(w, h):
    """A transparent drawing surface at SCALE times the final size."""
    image = Image.new("RGBA", (w * SCALE, h * SCALE), (0, 0, 0, 0))
    return image, ImageDraw.Draw(image)


def shrink(image, w, h):
    return image.resize((w, h), Image.LANCZOS)


def s(*values):
    """Coordinates of the final picture scaled to the drawing surface."""
    return [v * SCALE for v in values]


def vertical_gradient(w, h, top, bottom):
    image = Image.new("RGB", (w, h))
    draw = ImageDraw.Draw(image)
    for y in range(h):
        t = y / max(1, h - 1)
        draw.line([(0, y), (w, y)], fill=tuple(round(a + (b - a) * t) for a, b in zip(top, bottom)))
    return image


def over(base, layer):
    """Composites an RGBA layer on an RGB picture."""
    out = base.convert("RGBA")
    out.alpha_composite(layer)
    return out.convert("RGB")


# --- symbols, drawn into a box (x, y, size) on a SCALEd surface ------------------------------

def sym_tick(d, x, y, z, color, width):
    d.line(s(x + z * 0.18, y + z * 0.52, x + z * 0.42, y + z * 0.76, x + z * 0.84, y + z * 0.26),
           fill=color, width=width * SCALE, joint="curve")


def sym_cross(d, x, y, z, color, width):
    a, b = 0.24, 0.76
    d.line(s(x + z * a, y + z * a, x + z * b, y + z * b), fill=color, width=width * SCALE)
    d.line(s(x + z * b, y + z * a, x + z * a, y + z * b), fill=color, width=width * SCALE)


def sym_arrow(d, x, y, z, color, width, direction):
    cy = y + z * 0.5
    left, right = x + z * 0.18, x + z * 0.82
    if direction > 0:
        d.line(s(left, cy, right - z * 0.08, cy), fill=color, width=width * SCALE)
        d.polygon(s(right, cy, right - z * 0.3, cy - z * 0.26, right - z * 0.3, cy + z * 0.26),
                  fill=color)
    else:
        d.line(s(left + z * 0.08, cy, right, cy), fill=color, width=width * SCALE)
        d.polygon(s(left, cy, left + z * 0.3, cy - z * 0.26, left + z * 0.3, cy + z * 0.26),
                  fill=color)


def sym_reload(d, x, y, z, color, width):
    box = s(x + z * 0.2, y + z * 0.2, x + z * 0.8, y + z * 0.8)
    d.arc(box, 40, 330, fill=color, width=width * SCALE)
    # Arrow head at the arc's open end.
    a = math.radians(330)
    cx, cy, r = x + z * 0.5, y + z * 0.5, z * 0.3
    px, py = cx + r * math.cos(a), cy + r * math.sin(a)
    d.polygon(s(px + z * 0.14, py - z * 0.02, px - z * 0.1, py - z * 0.12, px - z * 0.02, py + z * 0.14),
              fill=color)


def sym_clock(d, x, y, z, color, width):
    d.ellipse(s(x + z * 0.18, y + z * 0.18, x + z * 0.82, y + z * 0.82), outline=color,
              width=width * SCALE)
    cx, cy = x + z * 0.5, y + z * 0.5
    d.line(s(cx, cy, cx, cy - z * 0.22), fill=color, width=width * SCALE)
    d.line(s(cx, cy, cx + z * 0.16, cy + z * 0.06), fill=color, width=width * SCALE)


def bolt_points(x, y, z):
    return [(x + z * 0.56, y + z * 0.1), (x + z * 0.28, y + z * 0.54), (x + z * 0.48, y + z * 0.54),
            (x + z * 0.4, y + z * 0.9), (x + z * 0.74, y + z * 0.42), (x + z * 0.53, y + z * 0.42),
            (x + z * 0.66, y + z * 0.1)]


def sym_dish(d, x, y, z, color, width, fill=None):
    """A parabolic dish turned towards the upper right, with its feed, struts and stand."""
    cx, cy = x + z * 0.42, y + z * 0.48
    a, b = z * 0.34, z * 0.14
    phi = math.radians(35)

    def turn(px, py):
        return (cx + px * math.cos(phi) - py * math.sin(phi),
                cy + px * math.sin(phi) + py * math.cos(phi))

    bowl = [turn(a * math.cos(t), b * math.sin(t))
            for t in (math.pi * k / 24 for k in range(25))]
    feed = turn(0, -z * 0.3)
    foot = turn(0, b)
    d.line(s(*foot, x + z * 0.4, y + z * 0.9), fill=color, width=width * SCALE)
    d.line(s(x + z * 0.22, y + z * 0.9, x + z * 0.6, y + z * 0.9), fill=color, width=width * SCALE)
    d.polygon([c * SCALE for p in bowl for c in p], fill=fill or color, outline=color)
    d.line([c * SCALE for p in bowl for c in p], fill=color, width=width * SCALE, joint="curve")
    for rim in (bowl[0], bowl[-1]):
        d.line(s(*rim, *feed), fill=color, width=max(1, width // 2) * SCALE)
    d.line(s(*turn(0, 0), *feed), fill=color, width=width * SCALE)
    r = z * 0.05
    d.ellipse(s(feed[0] - r, feed[1] - r, feed[0] + r, feed[1] + r), fill=color)


def sym_waves(d, x, y, z, color, width, count=3):
    for i in range(count):
        r = z * (0.18 + 0.14 * i)
        cx, cy = x + z * 0.7, y + z * 0.3
        d.arc(s(cx - r, cy - r, cx + r, cy + r), 270, 360, fill=color, width=width * SCALE)


# --- pictures ---------------------------------------------------------------------------------

def texture():
    """15 x 15 tile of the dialog background: a faint diagonal weave that repeats seamlessly."""
    tile = Image.new("RGB", (15, 15), BG1)
    for y in range(15):
        for x in range(15):
            k = (x + y) % 5
            j = (x - y) % 15
            shade = 2 if k == 0 else 0
            shade += 1 if j == 0 else 0
            tile.putpixel((x, y), tuple(c + shade for c in BG1))
    return tile


def splash():
    """The startup picture: a night sky over a dish that receives the signal."""
    w, h = 335, 262
    base = vertical_gradient(w, h, (9, 12, 18), (24, 32, 44))
    rng = random.Random(7)
    stars = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    sd = ImageDraw.Draw(stars)
    for _ in range(70):
        x, y = rng.randrange(w), rng.randrange(int(h * 0.62))
        level = rng.randrange(70, 190)
        sd.point((x, y), fill=(200, 215, 235, level))
    base = over(base, stars)

    layer, d = canvas(w, h)
    # A soft glow behind the satellite.
    glow = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    ImageDraw.Draw(glow).ellipse((230, 12, 330, 112), fill=(63, 167, 214, 60))
    base = over(base, glow.filter(ImageFilter.GaussianBlur(18)))
    # The satellite: body and two panels.
    sx, sy = 280, 58
    d.rectangle(s(sx - 6, sy - 5, sx + 6, sy + 5), fill=BG3 + (255,), outline=TEXT + (255,),
                width=SCALE)
    for side in (-1, 1):
        x0 = sx + side * 10
        x1 = sx + side * 34
        d.rectangle(s(min(x0, x1), sy - 7, max(x0, x1), sy + 7), fill=(40, 70, 100, 255),
                    outline=ACCENT + (255,), width=SCALE)
        for k in range(1, 4):
            xx = x0 + (x1 - x0) * k / 4
            d.line(s(xx, sy - 7, xx, sy + 7), fill=ACCENT + (160,), width=SCALE)
    # The signal, falling towards the dish.
    for i, alpha in enumerate((200, 140, 90)):
        r = 40 + i * 22
        d.arc(s(sx - r, sy - r, sx + r, sy + r), 120, 165, fill=ACCENT + (alpha,), width=2 * SCALE)
    # Ground line and the dish.
    d.rectangle(s(0, 214, w, h), fill=(14, 18, 25, 255))
    d.line(s(0, 214, w, 214), fill=LINE + (255,), width=SCALE)
    sym_dish(d, 20, 120, 108, TEXT + (255,), 3, fill=BG3 + (255,))
    base = over(base, shrink(layer, w, h))

    text = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    td = ImageDraw.Draw(text)
    td.text((138, 150), "Vistrel", font=font(46), fill=TEXT + (255,))
    td.text((141, 204), "Satellitenfernsehen am PC", font=font(12, bold=False), fill=MUTED + (255,))
    td.line((141, 200, 292, 200), fill=AMBER + (255,), width=2)
    return over(base, text)


def logo(w=160, h=48):
    base = Image.new("RGB", (w, h), BG1)
    layer, d = canvas(w, h)
    sym_dish(d, 2, 2, 44, ACCENT + (255,), 3, fill=BG3 + (255,))
    base = over(base, shrink(layer, w, h))
    text = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    ImageDraw.Draw(text).text((50, 6), "Vistrel", font=font(28), fill=TEXT + (255,))
    return over(base, text)


def menu_logo_strip(w=25, h=261):
    base = vertical_gradient(w, h, (16, 22, 30), (34, 44, 58))
    strip = Image.new("RGBA", (h, w), (0, 0, 0, 0))
    ImageDraw.Draw(strip).text((12, 2), "Vistrel", font=font(17), fill=TEXT + (255,))
    base = over(base, strip.rotate(90, expand=True))
    layer, d = canvas(w, h)
    d.line(s(w - 1, 0, w - 1, h), fill=ACCENT + (255,), width=SCALE)
    d.ellipse(s(8, 8, 17, 17), fill=AMBER + (255,))
    return over(base, shrink(layer, w, h))


def check_mark(size=13):
    base = Image.new("RGB", (size, size), MENU)
    layer, d = canvas(size, size)
    sym_tick(d, 0, 0, size, ACCENT + (255,), 2)
    return over(base, shrink(layer, size, size))


def keyed(layer, background, w, h):
    """Flattens a SCALEd RGBA drawing for TransparentBlt: covered pixels are blended on the
    colour they will be seen on, uncovered ones become magenta."""
    small = shrink(layer, w, h)
    out = Image.new("RGB", (w, h), MAGENTA)
    for y in range(h):
        for x in range(w):
            r, g, b, a = small.getpixel((x, y))
            if a >= 96:
                t = a / 255
                out.putpixel((x, y), tuple(round(c * t + bg * (1 - t))
                                           for c, bg in zip((r, g, b), background)))
    return out


def menu_picture(kind):
    """A 16 x 16 menu picture, magenta where the menu shows through."""
    layer, d = canvas(16, 16)
    c = ACCENT + (255,)
    dark = (40, 52, 66, 255)
    if kind == "exit":
        d.arc(s(2, 3, 14, 15), 300, 240, fill=RED + (255,), width=2 * SCALE)
        d.line(s(8, 1, 8, 8), fill=RED + (255,), width=2 * SCALE)
    elif kind == "settings":
        cx, cy = 8, 8
        for i in range(8):
            a = math.radians(i * 45)
            d.line(s(cx, cy, cx + 6.6 * math.cos(a), cy + 6.6 * math.sin(a)), fill=dark,
                   width=3 * SCALE)
        d.ellipse(s(3, 3, 13, 13), fill=dark)
        d.ellipse(s(5.6, 5.6, 10.4, 10.4), fill=c)
    elif kind == "help":
        d.ellipse(s(1, 1, 15, 15), fill=c)
        d.text(s(5, 1.5), "?", font=font(11 * SCALE), fill=(255, 255, 255, 255))
    elif kind == "about":
        d.ellipse(s(1, 1, 15, 15), fill=dark)
        d.text(s(6.2, 1.5), "i", font=font(11 * SCALE), fill=(255, 255, 255, 255))
    elif kind == "channels":
        sym_dish(d, 0, 1, 15, dark, 2)
        sym_waves(d, 1, 0, 15, c, 1, 2)
    elif kind == "guide":
        d.rounded_rectangle(s(1.5, 2.5, 14.5, 14.5), radius=2 * SCALE, fill=(255, 255, 255, 255),
                            outline=dark, width=SCALE)
        d.rectangle(s(1.5, 2.5, 14.5, 5.5), fill=c)
        for row in (8, 11):
            d.line(s(4, row, 12, row), fill=dark, width=SCALE)
    elif kind == "video":
        d.rounded_rectangle(s(1, 3, 15, 12), radius=SCALE, fill=dark)
        d.polygon(s(6.5, 5.5, 6.5, 9.5, 10.5, 7.5), fill=c)
        d.line(s(5, 14, 11, 14), fill=dark, width=SCALE)
    elif kind == "size":
        d.rectangle(s(2, 2, 14, 14), outline=dark, width=SCALE)
        d.line(s(5, 11, 11, 5), fill=c, width=2 * SCALE)
        d.polygon(s(12, 4, 7.5, 4, 12, 8.5), fill=c)
        d.polygon(s(4, 12, 8.5, 12, 4, 7.5), fill=c)
    elif kind == "audio":
        d.polygon(s(2, 6, 5, 6, 9, 2.5, 9, 13.5, 5, 10, 2, 10), fill=dark)
        d.arc(s(7, 4, 13, 12), 300, 60, fill=c, width=SCALE * 3 // 2)
        d.arc(s(6, 1.5, 15.5, 14.5), 300, 60, fill=c, width=SCALE * 3 // 2)
    elif kind == "status":
        d.rectangle(s(1.5, 2.5, 14.5, 13.5), fill=(255, 255, 255, 255), outline=dark, width=SCALE)
        d.rectangle(s(1.5, 10.5, 14.5, 13.5), fill=c)
    elif kind == "remote":
        d.rounded_rectangle(s(4.5, 1, 11.5, 15), radius=2 * SCALE, fill=dark)
        d.ellipse(s(6.5, 2.5, 9.5, 5.5), fill=RED + (255,))
        for yy in (8, 11):
            for xx in (6.2, 9.8):
                d.ellipse(s(xx - 0.9, yy - 0.9, xx + 0.9, yy + 0.9), fill=c)
    elif kind == "record":
        d.ellipse(s(1.5, 1.5, 14.5, 14.5), fill=dark)
        d.ellipse(s(4, 4, 12, 12), fill=RED + (255,))
    elif kind == "live":
        d.polygon(s(2, 3, 8, 8, 2, 13), fill=c)
        d.polygon(s(7, 3, 13, 8, 7, 13), fill=c)
        d.line(s(14, 3, 14, 13), fill=dark, width=2 * SCALE)
    return keyed(layer, MENU, 16, 16)


# --- buttons ---------------------------------------------------------------------------------

def oval_shape(x, y):
    """Inside test of the 80 x 40 buttons (bounds 2,2 to 79,39)."""
    cx, cy, rx, ry = 40.5, 20.5, 38.5, 18.5
    return ((x + 0.5 - cx) / rx) ** 2 + ((y + 0.5 - cy) / ry) ** 2 <= 1.0


def round_shape(x, y):
    """Inside test of the 32 x 30 favourite buttons (bounds 2,2 to 30,28)."""
    cx, cy, rx, ry = 16.0, 15.0, 14.0, 13.0
    return ((x + 0.5 - cx) / rx) ** 2 + ((y + 0.5 - cy) / ry) ** 2 <= 1.0


def _point_in_polygon(px, py, points):
    inside = False
    j = len(points) - 1
    for i in range(len(points)):
        xi, yi = points[i]
        xj, yj = points[j]
        if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


BOLT = bolt_points(8.5, 6.5, 28)


def rounded_shape(x, y):
    """Inside test of the 45 x 40 switch button (bounds 2,2 to 42,39): a rounded square with the
    lightning bolt cut out of it."""
    left, top, right, bottom, radius = 2, 2, 42, 39, 10
    px, py = x + 0.5, y + 0.5
    if not (left <= px <= right and top <= py <= bottom):
        return False
    cx = min(max(px, left + radius), right - radius)
    cy = min(max(py, top + radius), bottom - radius)
    if (px - cx) ** 2 + (py - cy) ** 2 > radius ** 2:
        return False
    return not _point_in_polygon(px, py, BOLT)


def button(shape, w, h, symbol, pressed):
    """A button picture: a raised dark surface inside the shape, magenta outside it."""
    top, bottom = (BG3, BG1) if not pressed else (BG1, BG2)
    surface = vertical_gradient(w, h, top, bottom)
    layer, d = canvas(w, h)
    shift = 1 if pressed else 0
    symbol(d, shift, shift)
    picture = over(surface, shrink(layer, w, h))
    out = Image.new("RGB", (w, h), MAGENTA)
    for y in range(h):
        for x in range(w):
            if shape(x, y):
                # A thin light rim along the outline gives the surface its edge.
                edge = not all(shape(x + dx, y + dy) for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
                out.putpixel((x, y), LINE if edge else picture.getpixel((x, y)))
    return out


def oval_button(draw_symbol, pressed):
    return button(oval_shape, 80, 40, lambda d, dx, dy: draw_symbol(d, 26 + dx, 6 + dy, 28),
                  pressed)


def switch_button(pressed):
    def symbol(d, dx, dy):
        points = [(px + dx, py + dy) for px, py in BOLT]
        d.line(s(*[c for p in points + points[:1] for c in p]), fill=AMBER + (255,),
               width=2 * SCALE, joint="curve")
    return button(rounded_shape, 45, 40, symbol, pressed)


def favourite_button(number, pressed):
    def symbol(d, dx, dy):
        text = str(number)
        f = font(13 * SCALE)
        box = d.textbbox((0, 0), text, font=f)
        tw, th = box[2] - box[0], box[3] - box[1]
        d.text((16 * SCALE - tw / 2 - box[0] + dx * SCALE, 15 * SCALE - th / 2 - box[1] + dy * SCALE),
               text, font=f, fill=TEXT + (255,))
    return button(round_shape, 32, 30, symbol, pressed)


BUTTONS = {
    1005: lambda d, x, y, z: sym_tick(d, x, y, z, GREEN + (255,), 4),
    1007: lambda d, x, y, z: sym_cross(d, x, y, z, RED + (255,), 4),
    1009: lambda d, x, y, z: sym_reload(d, x, y, z, GREEN + (255,), 3),
    1011: lambda d, x, y, z: sym_arrow(d, x, y, z, GREEN + (255,), 4, +1),
    1013: lambda d, x, y, z: sym_arrow(d, x, y, z, GREEN + (255,), 4, -1),
    1017: lambda d, x, y, z: sym_clock(d, x, y, z, AMBER + (255,), 3),
}


# --- icons and small pictures ----------------------------------------------------------------

def icon(kind, size):
    layer, d = canvas(size, size)
    z = size
    d.rounded_rectangle(s(0.5, 0.5, z - 0.5, z - 0.5), radius=z * 0.2 * SCALE,
                        fill=BG2 + (255,), outline=LINE + (255,), width=max(1, z // 24) * SCALE)
    w = max(1, z // 12)
    if kind == "vistrel":
        sym_dish(d, z * 0.06, z * 0.1, z * 0.84, TEXT + (255,), w, fill=BG3 + (255,))
        sym_waves(d, z * 0.3, z * 0.1, z * 0.6, ACCENT + (255,), w, 2)
    elif kind == "connection":
        d.line(s(z * 0.2, z * 0.5, z * 0.8, z * 0.5), fill=ACCENT + (255,), width=w * SCALE)
        for cx in (0.25, 0.75):
            d.ellipse(s(z * (cx - 0.12), z * 0.38, z * (cx + 0.12), z * 0.62), fill=ACCENT + (255,))
        d.rectangle(s(z * 0.42, z * 0.3, z * 0.58, z * 0.7), fill=AMBER + (255,))
    elif kind == "update":
        sym_arrow(d, z * 0.05, z * 0.05, z * 0.9, ACCENT + (255,), w, +1)
    elif kind == "forum":
        d.rounded_rectangle(s(z * 0.18, z * 0.22, z * 0.82, z * 0.66), radius=z * 0.1 * SCALE,
                            fill=ACCENT + (255,))
        d.polygon(s(z * 0.3, z * 0.64, z * 0.3, z * 0.82, z * 0.48, z * 0.64), fill=ACCENT + (255,))
    elif kind == "contact":
        d.rectangle(s(z * 0.18, z * 0.28, z * 0.82, z * 0.72), fill=TEXT + (255,))
        d.line(s(z * 0.18, z * 0.28, z * 0.5, z * 0.54, z * 0.82, z * 0.28), fill=BG2 + (255,),
               width=w * SCALE)
    return shrink(layer, size, size)


def volume_picture(muted, size=24):
    base = Image.new("RGB", (size, size), BG2)
    layer, d = canvas(size, size)
    z = size
    d.polygon(s(z * 0.12, z * 0.38, z * 0.3, z * 0.38, z * 0.52, z * 0.18, z * 0.52, z * 0.82,
                z * 0.3, z * 0.62, z * 0.12, z * 0.62), fill=TEXT + (255,))
    if muted:
        d.line(s(z * 0.62, z * 0.36, z * 0.88, z * 0.64), fill=RED + (255,), width=2 * SCALE)
        d.line(s(z * 0.88, z * 0.36, z * 0.62, z * 0.64), fill=RED + (255,), width=2 * SCALE)
    else:
        for r in (0.16, 0.3):
            d.arc(s(z * (0.52 - r), z * (0.5 - r), z * (0.52 + r), z * (0.5 + r)), 300, 60,
                  fill=ACCENT + (255,), width=2 * SCALE)
    return over(base, shrink(layer, size, size))


def sync_frames(size=48, count=16):
    """The synchronisation animation: a ring of dots with one bright dot circling."""
    frames = []
    for n in range(count):
        base = Image.new("RGB", (size, size), BG1)
        layer, d = canvas(size, size)
        for k in range(12):
            a = math.radians(k * 30 - 90)
            cx = size / 2 + size * 0.34 * math.cos(a)
            cy = size / 2 + size * 0.34 * math.sin(a)
            age = (n * 12 / count - k) % 12
            t = max(0.0, 1 - age / 6)
            color = tuple(round(l + (h - l) * t) for l, h in zip(BG3, ACCENT)) + (255,)
            r = size * (0.05 + 0.03 * t)
            d.ellipse(s(cx - r, cy - r, cx + r, cy + r), fill=color)
        frames.append(over(base, shrink(layer, size, size)))
    # One shared palette for all frames: quantise them together.
    sheet = Image.new("RGB", (size, size * count))
    for i, frame in enumerate(frames):
        sheet.paste(frame, (0, i * size))
    sheet = sheet.quantize(colors=256, method=Image.MEDIANCUT)
    return [sheet.crop((0, i * size, size, (i + 1) * size)) for i in range(count)]
