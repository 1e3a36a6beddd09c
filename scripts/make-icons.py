#!/usr/bin/env python3
"""Draws Quinlet's artwork and writes resources/icons/*.png and resources/quinlet.qrc.

The program icon is also written for the desktop's icon theme, at every size it asks for,
as resources/icons/hicolor/NxN/apps/quinlet.png and .../scalable/apps/quinlet.svg.

Standard library only. Every icon is drawn in its own unit grid (16x16 for most),
rasterised at 4 samples per output pixel in each direction and box-filtered down,
once at 1x and once at 2x (name@2x.png). Run it from anywhere:

    python3 scripts/make-icons.py
"""

import math
import os
import struct
import sys
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ICON_DIR = os.path.join(ROOT, "resources", "icons")
QRC_PATH = os.path.join(ROOT, "resources", "quinlet.qrc")

SUPERSAMPLE = 4


# ---------------------------------------------------------------- colours

def rgb(hexstr, alpha=1.0):
    h = hexstr.lstrip("#")
    return (int(h[0:2], 16) / 255.0, int(h[2:4], 16) / 255.0, int(h[4:6], 16) / 255.0, alpha)


class VGrad:
    """A vertical gradient between two colours, in unit coordinates."""

    def __init__(self, y0, c0, y1, c1):
        self.y0, self.c0, self.y1, self.c1 = y0, rgb(c0) if isinstance(c0, str) else c0, y1, \
            rgb(c1) if isinstance(c1, str) else c1

    def at(self, y):
        t = (y - self.y0) / (self.y1 - self.y0) if self.y1 != self.y0 else 0.0
        t = min(1.0, max(0.0, t))
        return tuple(a + (b - a) * t for a, b in zip(self.c0, self.c1))


def as_paint(paint):
    if isinstance(paint, str):
        return rgb(paint)
    return paint


# ---------------------------------------------------------------- canvas

class Canvas:
    """Premultiplied RGBA samples at SUPERSAMPLE x the output resolution."""

    def __init__(self, units_w, units_h, px_w, px_h):
        self.px_w, self.px_h = px_w, px_h
        self.w, self.h = px_w * SUPERSAMPLE, px_h * SUPERSAMPLE
        self.kx = self.w / units_w
        self.ky = self.h / units_h
        n = self.w * self.h
        self.r = [0.0] * n
        self.g = [0.0] * n
        self.b = [0.0] * n
        self.a = [0.0] * n

    # Polygon fill, even-odd, over one or more closed contours in unit coordinates.
    def fill(self, contours, paint, clear=False):
        if contours and isinstance(contours[0][0], (int, float)):
            contours = [contours]
        paint = as_paint(paint)
        edges = []
        ymin, ymax = float("inf"), float("-inf")
        for pts in contours:
            sp = [(x * self.kx, y * self.ky) for x, y in pts]
            for i in range(len(sp)):
                x0, y0 = sp[i]
                x1, y1 = sp[(i + 1) % len(sp)]
                if y0 == y1:
                    continue
                edges.append((x0, y0, x1, y1))
                ymin = min(ymin, y0, y1)
                ymax = max(ymax, y0, y1)
        if not edges:
            return
        row0 = max(0, int(math.floor(ymin)))
        row1 = min(self.h, int(math.ceil(ymax)) + 1)
        for row in range(row0, row1):
            yc = row + 0.5
            xs = []
            for x0, y0, x1, y1 in edges:
                if (y0 <= yc < y1) or (y1 <= yc < y0):
                    xs.append(x0 + (yc - y0) * (x1 - x0) / (y1 - y0))
            if len(xs) < 2:
                continue
            xs.sort()
            if clear:
                colour = None
            elif isinstance(paint, VGrad):
                colour = paint.at(yc / self.ky)
            else:
                colour = paint
            for i in range(0, len(xs) - 1, 2):
                c0 = max(0, int(math.ceil(xs[i] - 0.5)))
                c1 = min(self.w, int(math.ceil(xs[i + 1] - 0.5)))
                if c1 > c0:
                    self._span(row, c0, c1, colour)

    def _span(self, row, c0, c1, colour):
        base = row * self.w
        r, g, b, a = self.r, self.g, self.b, self.a
        if colour is None:
            for i in range(base + c0, base + c1):
                r[i] = g[i] = b[i] = a[i] = 0.0
            return
        cr, cg, cb, ca = colour
        pr, pg, pb = cr * ca, cg * ca, cb * ca
        keep = 1.0 - ca
        for i in range(base + c0, base + c1):
            r[i] = pr + r[i] * keep
            g[i] = pg + g[i] * keep
            b[i] = pb + b[i] * keep
            a[i] = ca + a[i] * keep

    # Output pixels, straight (not premultiplied) RGBA bytes, rows top to bottom.
    def pixels(self):
        s = SUPERSAMPLE
        n = float(s * s)
        out = []
        for py in range(self.px_h):
            row = bytearray()
            for px in range(self.px_w):
                sr = sg = sb = sa = 0.0
                for dy in range(s):
                    base = (py * s + dy) * self.w + px * s
                    for i in range(base, base + s):
                        sr += self.r[i]
                        sg += self.g[i]
                        sb += self.b[i]
                        sa += self.a[i]
                if sa <= 0.0:
                    row += b"\0\0\0\0"
                    continue
                row += bytes((
                    min(255, int(round(sr / sa * 255))),
                    min(255, int(round(sg / sa * 255))),
                    min(255, int(round(sb / sa * 255))),
                    min(255, int(round(sa / n * 255))),
                ))
            out.append(row)
        return out


# ---------------------------------------------------------------- shapes (unit coordinates)

def rect(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


def ellipse(cx, cy, rx, ry, angle=0.0, steps=48):
    ca, sa = math.cos(math.radians(angle)), math.sin(math.radians(angle))
    pts = []
    for i in range(steps):
        t = 2 * math.pi * i / steps
        x, y = rx * math.cos(t), ry * math.sin(t)
        pts.append((cx + x * ca - y * sa, cy + x * sa + y * ca))
    return pts


def circle(cx, cy, r, steps=48):
    return ellipse(cx, cy, r, r, 0.0, steps)


def rounded_rect(x0, y0, x1, y1, rad, steps=10):
    pts = []
    corners = ((x1 - rad, y0 + rad, -90), (x1 - rad, y1 - rad, 0),
               (x0 + rad, y1 - rad, 90), (x0 + rad, y0 + rad, 180))
    for cx, cy, start in corners:
        for i in range(steps + 1):
            t = math.radians(start + 90.0 * i / steps)
            pts.append((cx + rad * math.cos(t), cy + rad * math.sin(t)))
    return pts


def segment(p0, p1, width):
    """A butt-ended stroke from p0 to p1."""
    (x0, y0), (x1, y1) = p0, p1
    dx, dy = x1 - x0, y1 - y0
    ln = math.hypot(dx, dy) or 1.0
    nx, ny = -dy / ln * width / 2, dx / ln * width / 2
    return [(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)]


def stroke(canvas, points, width, paint, closed=False, round_joins=True, clear=False):
    """A polyline drawn as butt segments with round joins (and round ends if asked)."""
    pts = list(points) + ([points[0]] if closed else [])
    for a, b in zip(pts, pts[1:]):
        canvas.fill(segment(a, b, width), paint, clear)
    if round_joins:
        inner = pts[1:-1] if not closed else pts[:-1]
        for p in inner:
            canvas.fill(circle(p[0], p[1], width / 2, 24), paint, clear)


def outline_rect(canvas, x0, y0, x1, y1, width, paint):
    """A rectangle's border lying inside x0..x1, y0..y1."""
    canvas.fill([rect(x0, y0, x1, y1), rect(x0 + width, y0 + width, x1 - width, y1 - width)], paint)


def along(origin, angle, u, v):
    """A point u along and v across a direction from origin (degrees, y down)."""
    ca, sa = math.cos(math.radians(angle)), math.sin(math.radians(angle))
    return (origin[0] + u * ca - v * sa, origin[1] + u * sa + v * ca)


def mirror_x(pts, width=16):
    return [(width - x, y) for x, y in pts]


# ---------------------------------------------------------------- PNG

def write_png(path, pixel_rows):
    h = len(pixel_rows)
    w = len(pixel_rows[0]) // 4
    raw = b"".join(b"\0" + bytes(row) for row in pixel_rows)

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


# ---------------------------------------------------------------- toolbar glyphs (16x16)

TOOLBAR_PAINTS = {
    "": VGrad(2, "#464646", 14, "#1a1f28"),
    "_hot": VGrad(2, "#4b95f5", 14, "#1463d0"),
}


def tb_play(c, p):
    c.fill([(5, 2.5), (13.5, 8), (5, 13.5)], p)


def tb_pause(c, p):
    c.fill(rect(4, 3, 7, 13), p)
    c.fill(rect(9, 3, 12, 13), p)


def tb_stop(c, p):
    c.fill(rect(4, 4, 12, 12), p)


def tb_next(c, p):
    c.fill([(3, 3), (10.5, 8), (3, 13)], p)
    c.fill(rect(11, 3, 13, 13), p)


def tb_prev(c, p):
    c.fill(mirror_x([(3, 3), (10.5, 8), (3, 13)]), p)
    c.fill(mirror_x(rect(11, 3, 13, 13)), p)


def tb_fastforward(c, p):
    c.fill([(1.5, 3.5), (8, 8), (1.5, 12.5)], p)
    c.fill([(8, 3.5), (14.5, 8), (8, 12.5)], p)


def tb_rewind(c, p):
    c.fill(mirror_x([(1.5, 3.5), (8, 8), (1.5, 12.5)]), p)
    c.fill(mirror_x([(8, 3.5), (14.5, 8), (8, 12.5)]), p)


def tb_shuffle(c, p):
    w = 1.6
    # The rising path, then a transparent gap where the falling one crosses over it.
    stroke(c, [(1, 11.5), (4, 11.5), (9, 4.5), (11.5, 4.5)], w, p)
    stroke(c, [(4, 4.5), (9, 11.5)], w + 2.0, p, round_joins=False, clear=True)
    stroke(c, [(1, 4.5), (4, 4.5), (9, 11.5), (11.5, 11.5)], w, p)
    c.fill([(11, 1.5), (15, 4.5), (11, 7.5)], p)
    c.fill([(11, 8.5), (15, 11.5), (11, 14.5)], p)


def tb_editlist(c, p):
    c.fill(rect(1.5, 3, 11, 4.5), p)
    c.fill(rect(1.5, 7, 8, 8.5), p)
    c.fill(rect(1.5, 11, 6, 12.5), p)
    pencil(c, (8.5, 14.5), p, p, p, length=9.5, width=2.8, gap=True)


def pencil(c, tip, body, wood, lead, length=12.0, width=3.4, angle=-45.0, gap=False, eraser=None):
    """A pencil from its tip, pointing down-left by default (angle is the way to the eraser)."""
    tipw = width * 0.9
    half = width / 2
    if gap:
        # A clear margin so the pencil stands apart from what lies under it.
        m = 1.0
        c.fill([along(tip, angle, -m * 1.2, 0), along(tip, angle, tipw, half + m),
                along(tip, angle, length + m, half + m), along(tip, angle, length + m, -half - m),
                along(tip, angle, tipw, -half - m)], None, clear=True)
    end = length if eraser is None else length - width * 0.8
    c.fill([along(tip, angle, tipw, half), along(tip, angle, end, half),
            along(tip, angle, end, -half), along(tip, angle, tipw, -half)], body)
    if eraser is not None:
        c.fill([along(tip, angle, end, half), along(tip, angle, length, half),
                along(tip, angle, length, -half), along(tip, angle, end, -half)], eraser)
    c.fill([along(tip, angle, 0, 0), along(tip, angle, tipw, half),
            along(tip, angle, tipw, -half)], wood)
    if lead is not wood:
        f = 0.4
        c.fill([along(tip, angle, 0, 0), along(tip, angle, tipw * f, half * f),
                along(tip, angle, tipw * f, -half * f)], lead)


TOOLBAR = {
    "play": tb_play, "pause": tb_pause, "stop": tb_stop, "prev": tb_prev, "next": tb_next,
    "rewind": tb_rewind, "fastforward": tb_fastforward, "shuffle": tb_shuffle,
    "editlist": tb_editlist,
}


# ---------------------------------------------------------------- window icon (32 units)

def app_icon(c):
    c.fill(rounded_rect(1, 1, 31, 31, 7), VGrad(1, "#ffa23a", 31, "#e0461c"))
    c.fill(rounded_rect(2, 2, 30, 16, 6), rgb("#ffffff", 0.10))
    white = rgb("#ffffff")
    # Two beamed eighth notes.
    c.fill(ellipse(10.5, 23.5, 4.0, 3.0, -22), white)
    c.fill(ellipse(21.5, 21.0, 4.0, 3.0, -22), white)
    c.fill(rect(12.9, 8.5, 14.6, 23.0), white)
    c.fill(rect(23.9, 6.0, 25.6, 20.5), white)
    c.fill([(12.9, 8.5), (25.6, 5.5), (25.6, 9.5), (12.9, 12.5)], white)


# The same drawing for the icon theme's scalable size.
APP_ICON_SVG = """<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
  <defs>
    <linearGradient id="face" x1="0" y1="1" x2="0" y2="31" gradientUnits="userSpaceOnUse">
      <stop offset="0" stop-color="#ffa23a"/>
      <stop offset="1" stop-color="#e0461c"/>
    </linearGradient>
  </defs>
  <rect x="1" y="1" width="30" height="30" rx="7" fill="url(#face)"/>
  <rect x="2" y="2" width="28" height="14" rx="6" fill="#ffffff" fill-opacity="0.10"/>
  <g fill="#ffffff">
    <ellipse cx="10.5" cy="23.5" rx="4" ry="3" transform="rotate(-22 10.5 23.5)"/>
    <ellipse cx="21.5" cy="21" rx="4" ry="3" transform="rotate(-22 21.5 21)"/>
    <rect x="12.9" y="8.5" width="1.7" height="14.5"/>
    <rect x="23.9" y="6" width="1.7" height="14.5"/>
    <polygon points="12.9,8.5 25.6,5.5 25.6,9.5 12.9,12.5"/>
  </g>
</svg>
"""

# The sizes of the icon theme's fixed-size folders.
THEME_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def app_icon_small(c):
    # At 16 px one note reads better than two.
    c.fill(rounded_rect(0.5, 0.5, 15.5, 15.5, 3.5), VGrad(0.5, "#ffa23a", 15.5, "#e0461c"))
    white = rgb("#ffffff")
    c.fill(ellipse(6.6, 11.4, 2.6, 1.95, -22), white)
    c.fill(rect(8.2, 3, 9.5, 11.2), white)
    c.fill([(9.5, 3), (12.6, 5.6), (12.6, 7.6), (9.5, 5.4)], white)


# ---------------------------------------------------------------- volume panel (13x21 units)

def chevrons(c, direction):
    col = VGrad(5, "#4a4a4a", 16, "#1e1e1e")
    w = 1.7
    for x in (2.6, 7.0):
        pts = [(x, 6.0), (x + 3.6, 10.5), (x, 15.0)]
        if direction < 0:
            pts = mirror_x(pts, 13)
        stroke(c, pts, w, col)


# ---------------------------------------------------------------- tree and editor icons (16 units)

FOLDER_EDGE = "#b07c16"


def folder_closed(c):
    edge = FOLDER_EDGE
    back = [(1, 3), (6, 3), (7.5, 4.5), (15, 4.5), (15, 14), (1, 14)]
    c.fill(back, edge)
    c.fill([(2, 4), (5.6, 4), (7.1, 5.5), (14, 5.5), (14, 13), (2, 13)], VGrad(4, "#ffe07a", 13, "#f2b531"))
    c.fill(rect(2, 6, 14, 7), rgb("#fff3c4"))


def folder_open(c):
    edge = FOLDER_EDGE
    c.fill([(1, 3), (6, 3), (7.5, 4.5), (13, 4.5), (13, 7), (1, 7)], edge)
    c.fill([(1, 3), (6, 3), (7.5, 4.5), (13, 4.5), (13, 14), (1, 14)], edge)
    c.fill([(2, 4), (5.6, 4), (7.1, 5.5), (12, 5.5), (12, 13), (2, 13)], rgb("#e3a526"))
    # A sheet peeking out of the open folder.
    c.fill(rect(3.5, 5.5, 11.5, 9), rgb("#ffffff"))
    c.fill([(3.5, 7), (15.8, 7), (13, 14), (0.6, 14)], edge)
    c.fill([(4.2, 8), (14.3, 8), (12.3, 13), (2.1, 13)], VGrad(8, "#ffe58a", 13, "#f4ba3a"))


def sheet(c, fill="#ffffff", edge="#6f7680", fold_fill="#dfe3e8"):
    outer = [(2.5, 1), (10, 1), (14, 5), (14, 15), (2.5, 15)]
    inner = [(3.5, 2), (9.6, 2), (13, 5.4), (13, 14), (3.5, 14)]
    c.fill(outer, edge)
    c.fill(inner, fill)
    c.fill([(9.5, 1.5), (13.5, 5.5), (9.5, 5.5)], edge)
    c.fill([(10.2, 2.8), (12.2, 4.8), (10.2, 4.8)], fold_fill)


def note(c, colour, x=6.9, y=11.2, scale=1.0):
    c.fill(ellipse(x, y, 2.05 * scale, 1.55 * scale, -22), colour)
    sx = x + 1.25 * scale
    c.fill(rect(sx, y - 6.0 * scale, sx + 1.2 * scale, y), colour)
    c.fill([(sx + 1.2 * scale, y - 6.0 * scale), (sx + 4.0 * scale, y - 3.6 * scale),
            (sx + 4.0 * scale, y - 1.9 * scale), (sx + 1.2 * scale, y - 4.0 * scale)], colour)


def playlist(c):
    sheet(c)
    note(c, VGrad(4, "#3d8bfd", 13, "#1557c0"))


def hotplaylist(c):
    sheet(c, fill="#fff4c8", edge="#c8601a", fold_fill="#ffd98a")
    note(c, VGrad(4, "#ff6a3a", 13, "#c92a10"))


def system(c):
    c.fill(rounded_rect(0.5, 1.5, 15.5, 12, 1.2), "#3c4048")
    c.fill(rect(1.8, 2.8, 14.2, 10.7), VGrad(2.8, "#7fc0ff", 10.7, "#2a6fd0"))
    c.fill([(1.8, 2.8), (9, 2.8), (4.5, 10.7), (1.8, 10.7)], rgb("#ffffff", 0.18))
    c.fill(rect(6.5, 12, 9.5, 13.5), "#5a5f68")
    c.fill(rounded_rect(3.5, 13.2, 12.5, 15, 0.6), "#3c4048")


def usb_stick(c):
    c.fill(rect(5, 0.8, 11, 6), "#6f7680")
    c.fill(rect(5.8, 1.6, 10.2, 6), VGrad(1.6, "#f2f4f6", 6, "#b9bfc6"))
    c.fill(rect(6.6, 2.6, 7.6, 3.6), "#6f7680")
    c.fill(rect(8.4, 2.6, 9.4, 3.6), "#6f7680")
    c.fill(rounded_rect(3.5, 5.5, 12.5, 15.3, 1.6), "#1f4f99")
    c.fill(rounded_rect(4.4, 6.4, 11.6, 14.4, 1.0), VGrad(6.4, "#4f8fe6", 14.4, "#2460bb"))
    c.fill(circle(8, 11.6, 1.05), "#9fe87a")


def floppy(c):
    edge = "#1c3f7a"
    body = [(1, 1), (13, 1), (15, 3), (15, 15), (1, 15)]
    c.fill(body, edge)
    c.fill([(2, 2), (12.6, 2), (14, 3.4), (14, 14), (2, 14)], VGrad(2, "#4a86e0", 14, "#2456a8"))
    # Shutter with its slot, and the label.
    c.fill(rect(4, 1, 12, 6), "#c9ced6")
    c.fill(rect(4, 1, 12, 1.8), "#9aa1ab")
    c.fill(rect(9.2, 2.2, 11, 5.2), "#39414d")
    c.fill(rect(3.5, 8.5, 12.5, 15), "#ffffff")
    c.fill(rect(4.5, 10, 11.5, 10.8), "#b5bcc6")
    c.fill(rect(4.5, 12, 11.5, 12.8), "#b5bcc6")


def makelist(c):
    sheet(c)
    for y in (6, 8.5):
        c.fill(rect(5, y, 11.5, y + 1.1), "#8b939e")
    c.fill(rect(5, 11, 8, 12.1), "#8b939e")
    c.fill(circle(11.8, 11.8, 4.2), "#ffffff")
    c.fill(circle(11.8, 11.8, 3.6), VGrad(8.2, "#45c163", 15.4, "#1e8e3e"))
    c.fill(rect(11.1, 9.6, 12.5, 14.0), "#ffffff")
    c.fill(rect(9.6, 11.1, 14.0, 12.5), "#ffffff")


GREEN = VGrad(3, "#4cc46a", 13, "#1b8a3a")
GREEN_EDGE = "#136b2c"
BLUE = VGrad(2, "#5aa2ff", 14, "#1a63d1")
BLUE_EDGE = "#0f4aa6"
RED = VGrad(2, "#f0625a", 14, "#c5221f")


def edged(c, pts, fill, edge, width=1.0):
    """A polygon with a darker border lying just inside its outline."""
    c.fill(pts, edge)
    c.fill(shrink(pts, width), fill)


def shrink(pts, d):
    """The polygon inset by d, for convex-ish outlines with straight edges."""
    n = len(pts)
    area = sum(pts[i][0] * pts[(i + 1) % n][1] - pts[(i + 1) % n][0] * pts[i][1] for i in range(n))
    sign = 1.0 if area > 0 else -1.0
    lines = []
    for i in range(n):
        (x0, y0), (x1, y1) = pts[i], pts[(i + 1) % n]
        dx, dy = x1 - x0, y1 - y0
        ln = math.hypot(dx, dy)
        nx, ny = -dy / ln * sign, dx / ln * sign
        lines.append(((x0 + nx * d, y0 + ny * d), (dx, dy)))
    out = []
    for i in range(n):
        (p, r), (q, s) = lines[i - 1], lines[i]
        cross = r[0] * s[1] - r[1] * s[0]
        if abs(cross) < 1e-9:
            out.append(q)
            continue
        t = ((q[0] - p[0]) * s[1] - (q[1] - p[1]) * s[0]) / cross
        out.append((p[0] + r[0] * t, p[1] + r[1] * t))
    return out


RIGHT_ARROW = [(1.5, 6), (8, 6), (8, 2.5), (14.5, 8), (8, 13.5), (8, 10), (1.5, 10)]


def add(c):
    edged(c, RIGHT_ARROW, GREEN, GREEN_EDGE, 0.6)


def addall(c):
    a = [(1, 2.5), (7.5, 8), (1, 13.5)]
    b = [(7.5, 2.5), (14, 8), (7.5, 13.5)]
    edged(c, a, GREEN, GREEN_EDGE, 0.6)
    edged(c, b, GREEN, GREEN_EDGE, 0.6)


def rotate_pts(pts, angle, cx=8, cy=8):
    ca, sa = math.cos(math.radians(angle)), math.sin(math.radians(angle))
    return [(cx + (x - cx) * ca - (y - cy) * sa, cy + (x - cx) * sa + (y - cy) * ca) for x, y in pts]


def moveup(c):
    edged(c, rotate_pts(RIGHT_ARROW, -90), BLUE, BLUE_EDGE, 0.6)


def movedown(c):
    edged(c, rotate_pts(RIGHT_ARROW, 90), BLUE, BLUE_EDGE, 0.6)


def delete(c):
    edge = "#9c1b17"
    for a, b in (((3.5, 3.5), (12.5, 12.5)), ((12.5, 3.5), (3.5, 12.5))):
        stroke(c, [a, b], 4.2, edge, round_joins=False)
        c.fill(circle(a[0], a[1], 2.1), edge)
        c.fill(circle(b[0], b[1], 2.1), edge)
    for a, b in (((3.5, 3.5), (12.5, 12.5)), ((12.5, 3.5), (3.5, 12.5))):
        stroke(c, [a, b], 3.0, RED, round_joins=False)
        c.fill(circle(a[0], a[1], 1.5), RED)
        c.fill(circle(b[0], b[1], 1.5), RED)


def clear_list(c):
    # A broom: handle up to the right, bristles fanning out at the lower left.
    stroke(c, [(14.6, 1.4), (8.0, 8.0)], 1.7, "#7a4a1e", round_joins=False)
    c.fill(circle(14.6, 1.4, 0.85), "#7a4a1e")
    ang = 135.0  # from the binding towards the sweeping end
    o = (8.6, 7.4)
    bristles = [along(o, ang, 0, -2.2), along(o, ang, 0, 2.2),
                along(o, ang, 6.8, 3.6), along(o, ang, 7.6, 0), along(o, ang, 6.8, -3.6)]
    c.fill(bristles, "#a06d12")
    c.fill(shrink(bristles, 0.7), VGrad(6, "#ffd65a", 15, "#e3a21a"))
    for v in (-1.6, 0.0, 1.6):
        c.fill(segment(along(o, ang, 1.6, v * 0.7), along(o, ang, 6.6, v * 1.5), 0.55), "#b07a16")
    band = [along(o, ang, -0.6, -2.6), along(o, ang, -0.6, 2.6),
            along(o, ang, 1.4, 2.8), along(o, ang, 1.4, -2.8)]
    c.fill(band, "#c0392b")


def editname(c):
    # A text cursor, and a pencil writing beside it.
    ink = "#303640"
    c.fill(rect(2.6, 2, 3.8, 14), ink)
    c.fill(rect(1, 2, 5.4, 3.1), ink)
    c.fill(rect(1, 12.9, 5.4, 14), ink)
    tip = (6.2, 14.2)
    pencil(c, tip, "#7a4f10", "#7a4f10", "#7a4f10", length=12.0, width=4.2)
    pencil(c, along(tip, -45, 0.85, 0), VGrad(2, "#ffd24a", 14, "#f2a81d"), "#f3d3a0", "#303640",
           length=10.6, width=2.8, eraser="#f08a9a")


def minus_badge(c):
    c.fill(circle(11.8, 11.8, 4.2), "#ffffff")
    c.fill(circle(11.8, 11.8, 3.6), RED)
    c.fill(rect(9.6, 11.1, 14.0, 12.5), "#ffffff")


def removemissing(c):
    # A sheet drawn in dashes: the file that is not there.
    edge = "#8b939e"
    for x in (3, 6.5, 10):
        c.fill(rect(x, 1, x + 2, 2), edge)
        c.fill(rect(x, 14, x + 2, 15), edge)
    for y in (3, 6.5, 10):
        c.fill(rect(2.5, y, 3.5, y + 2), edge)
        c.fill(rect(13, y, 14, y + 2), edge)
    minus_badge(c)


def removeduplicates(c):
    # Two sheets, one over the other.
    outer = [(1, 0.5), (8, 0.5), (11, 3.5), (11, 11), (1, 11)]
    c.fill(outer, "#6f7680")
    c.fill(shrink(outer, 1.0), "#dfe3e8")
    back = [(4.5, 4), (11.5, 4), (14.5, 7), (14.5, 15), (4.5, 15)]
    c.fill(back, "#6f7680")
    c.fill(shrink(back, 1.0), "#ffffff")
    minus_badge(c)


EDITOR = {
    "open": folder_open, "save": floppy, "makelist": makelist, "add": add, "addall": addall,
    "delete": delete, "clear": clear_list, "moveup": moveup, "movedown": movedown,
    "editname": editname, "removemissing": removemissing, "removeduplicates": removeduplicates,
}

TREE = {
    "closedfolder": folder_closed, "openedfolder": folder_open, "playlist": playlist,
    "hotplaylist": hotplaylist, "system": system, "floppy": usb_stick,
}


# ---------------------------------------------------------------- output

def render(draw, units, px, scale):
    c = Canvas(units[0], units[1], px[0] * scale, px[1] * scale)
    draw(c)
    return c.pixels()


def main():
    os.makedirs(ICON_DIR, exist_ok=True)
    written = []

    def emit(name, rows):
        path = os.path.join(ICON_DIR, name)
        write_png(path, rows)
        written.append(name)

    def both(name, draw, units=(16, 16), px=(16, 16), post=None):
        for scale, suffix in ((1, ""), (2, "@2x")):
            rows = render(draw, units, px, scale)
            if post:
                rows = post(rows)
            emit(name + suffix + ".png", rows)

    for name, shape in TOOLBAR.items():
        for form, paint in TOOLBAR_PAINTS.items():
            both(name + form, lambda c, s=shape, p=paint: s(c, p))

    # app.png is 32 px; its 2x form is 64 px, and app16.png is the small window/tray size.
    both("app", app_icon, (32, 32), (32, 32))
    both("app16", app_icon_small, (16, 16), (16, 16))

    both("more", lambda c: chevrons(c, 1), (13, 21), (13, 21))
    both("unmore", lambda c: chevrons(c, -1), (13, 21), (13, 21))

    for name, draw in TREE.items():
        both(name, draw)

    for name, draw in EDITOR.items():
        both(name, draw)

    # The theme's 32 and 64 px icons are app.png and app@2x.png to the byte, so that an
    # installed icon and the one the program registers for itself compare equal.
    for size in THEME_SIZES:
        folder = "hicolor/%dx%d/apps" % (size, size)
        os.makedirs(os.path.join(ICON_DIR, folder), exist_ok=True)
        if size == 16:
            rows = render(app_icon_small, (16, 16), (16, 16), 1)
        elif size == 64:
            rows = render(app_icon, (32, 32), (32, 32), 2)
        else:
            rows = render(app_icon, (32, 32), (size, size), 1)
        emit(folder + "/quinlet.png", rows)
    scalable = os.path.join(ICON_DIR, "hicolor", "scalable", "apps")
    os.makedirs(scalable, exist_ok=True)
    with open(os.path.join(scalable, "quinlet.svg"), "w") as f:
        f.write(APP_ICON_SVG)

    write_qrc(sorted(written))
    print("wrote %d icons to %s" % (len(written), ICON_DIR))


def write_qrc(names):
    lines = ['<!DOCTYPE RCC>', '<RCC version="1.0">', '<qresource prefix="/icons">']
    for name in names:
        lines.append('    <file alias="%s">icons/%s</file>' % (name, name))
    lines += ['</qresource>', '</RCC>', '']
    with open(QRC_PATH, "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    sys.exit(main())
