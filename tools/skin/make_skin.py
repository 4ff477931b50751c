#!/usr/bin/env python3
"""Draws Korvane's skin: the window backgrounds, buttons and icons as 24-bit BMP
files, the application icon, and skin.rc that embeds them.

    python3 tools/skin/make_skin.py OUTPUT_FOLDER

Design choices:
- Every picture is drawn from signed distance functions with anti-aliased
  edges, in plain Python (standard library only), so the output is byte for
  byte the same on every machine and no image library is needed.
- Window backgrounds are shaped by the program: white pixels within a border
  band (5 pixels, 68 for the welcome page) are cut away. So the area outside
  the rounded shape is pure white, the silhouette edge is a hard pixel edge
  (the cut is per pixel, so a blended edge would only leave a pale fringe on
  the desktop), and nothing inside the shape within the band is pure white.
  The dark outline gets a soft inner edge instead.
- The plum family (Form1/7/9, welcome page): a 40-pixel title strip running
  from soft lavender to nearly white, light enough for the RGB(102,51,102)
  title text, a violet accent line under it, a flat RGB(240,240,240) body for
  black and grey text, and a thin tinted footer band. The newsletter window
  uses the same layout in teal to go with its RGB(57,108,129) text.
- Button bitmaps sit on the flat body, so everything outside their rounded
  shape is exactly RGB(240,240,240). Light buttons carry black captions;
  teal and violet ones carry white captions.
- The small title icons are drawn on the strip's gradient for rows 12 to 27,
  i.e. for a 16-pixel icon centred in the 40-pixel strip.
- The welcome page is one large rounded card: a lavender header with a wave
  edge and a few translucent circles on the right (the title goes on the
  left), then a flat body; the round Next button is drawn on that same flat
  colour, so it can sit anywhere on the body (the bottom right is kept clear).
"""

import math
import os
import struct
import sys

WHITE = (255, 255, 255)
BODY = (240, 240, 240)

# Plum family.
PLUM_OUTLINE = (112, 78, 124)
PLUM_TITLE_TOP = (216, 200, 232)
PLUM_TITLE_BOTTOM = (247, 243, 250)
PLUM_ACCENT_LEFT = (122, 72, 140)
PLUM_ACCENT_RIGHT = (176, 128, 204)
PLUM_FOOTER = (229, 223, 236)

# Teal family (newsletter).
TEAL_OUTLINE = (50, 96, 114)
TEAL_TITLE_TOP = (204, 229, 237)
TEAL_TITLE_BOTTOM = (241, 248, 250)
TEAL_ACCENT_LEFT = (57, 108, 129)
TEAL_ACCENT_RIGHT = (96, 168, 190)
TEAL_FOOTER = (222, 234, 238)

WELCOME_BODY = (246, 244, 249)

TITLE_HEIGHT = 40
ICON_TOP = 12


# ---------------------------------------------------------------------------
# Drawing


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(min(len(a), len(b))))


def smooth(t):
    t = clamp(t)
    return t * t * (3 - 2 * t)


class Canvas:
    """Premultiplied RGBA in floats (0..255 for colour, 0..1 for alpha)."""

    def __init__(self, width, height, fill=None):
        self.width = width
        self.height = height
        n = width * height
        if fill is None:
            self.r = [0.0] * n
            self.g = [0.0] * n
            self.b = [0.0] * n
            self.a = [0.0] * n
        else:
            self.r = [float(fill[0])] * n
            self.g = [float(fill[1])] * n
            self.b = [float(fill[2])] * n
            self.a = [1.0] * n

    def paint(self, sdf, colour, alpha=1.0, box=None, soft=1.0):
        """Composites `colour` (an RGB tuple or a function of x, y) over the
        shape whose signed distance is `sdf(x, y)` (negative inside), sampled
        at pixel centres. `soft` widens the edge (for glows and shadows)."""
        x0, y0, x1, y1 = box if box else (0, 0, self.width, self.height)
        x0, y0 = max(0, int(x0)), max(0, int(y0))
        x1, y1 = min(self.width, int(math.ceil(x1))), min(self.height, int(math.ceil(y1)))
        flat = None if callable(colour) else colour
        for y in range(y0, y1):
            py = y + 0.5
            row = y * self.width
            for x in range(x0, x1):
                cover = 0.5 - sdf(x + 0.5, py) / soft
                if cover <= 0.0:
                    continue
                a = alpha * (1.0 if cover >= 1.0 else cover)
                c = flat if flat else colour(x + 0.5, py)
                if len(c) == 4:
                    a *= c[3]
                if a <= 0.0:
                    continue
                i = row + x
                k = 1.0 - a
                self.r[i] = c[0] * a + self.r[i] * k
                self.g[i] = c[1] * a + self.g[i] * k
                self.b[i] = c[2] * a + self.b[i] * k
                self.a[i] = a + self.a[i] * k

    def rgb(self, x, y):
        """The pixel as 8-bit RGB, composited on white where not opaque."""
        i = y * self.width + x
        a = self.a[i]
        return tuple(
            int(clamp(c[i] + 255.0 * (1.0 - a), 0.0, 255.0) + 0.5)
            for c in (self.r, self.g, self.b))

    def rgba(self, x, y):
        i = y * self.width + x
        a = self.a[i]
        if a <= 0.0:
            return (0, 0, 0, 0)
        return tuple(int(clamp(c[i] / a, 0.0, 255.0) + 0.5)
                     for c in (self.r, self.g, self.b)) + (int(a * 255.0 + 0.5),)


def sd_round_rect(x0, y0, x1, y1, radius):
    cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
    hx, hy = (x1 - x0) / 2.0 - radius, (y1 - y0) / 2.0 - radius

    def sdf(x, y):
        qx = abs(x - cx) - hx
        qy = abs(y - cy) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - radius
    return sdf


def sd_circle(cx, cy, radius):
    return lambda x, y: math.hypot(x - cx, y - cy) - radius


def sd_ellipse(cx, cy, rx, ry):
    # Good enough near the edge for the soft shapes it draws.
    def sdf(x, y):
        dx, dy = (x - cx) / rx, (y - cy) / ry
        k = math.hypot(dx, dy)
        return (k - 1.0) * min(rx, ry)
    return sdf


def sd_segment(ax, ay, bx, by, half_width):
    vx, vy = bx - ax, by - ay
    vv = vx * vx + vy * vy

    def sdf(x, y):
        t = clamp(((x - ax) * vx + (y - ay) * vy) / vv) if vv else 0.0
        return math.hypot(x - ax - vx * t, y - ay - vy * t) - half_width
    return sdf


def sd_arc(cx, cy, radius, start, sweep, half_width):
    """A stroked arc from angle `start` through `sweep` degrees (clockwise on
    screen, 0 = right), with round ends."""
    a0 = math.radians(start)
    a1 = math.radians(start + sweep)
    ends = [(cx + radius * math.cos(a), cy + radius * math.sin(a)) for a in (a0, a1)]

    def sdf(x, y):
        ang = math.atan2(y - cy, x - cx)
        rel = (ang - a0) % (2 * math.pi)
        if rel <= math.radians(sweep):
            return abs(math.hypot(x - cx, y - cy) - radius) - half_width
        return min(math.hypot(x - ex, y - ey) for ex, ey in ends) - half_width
    return sdf


def sd_band(sdf, centre, half_width):
    """A ring of the shape: |d - centre| <= half_width."""
    return lambda x, y: abs(sdf(x, y) - centre) - half_width


def sd_union(*sdfs):
    return lambda x, y: min(s(x, y) for s in sdfs)


def sd_intersect(*sdfs):
    return lambda x, y: max(s(x, y) for s in sdfs)


def vertical(top, bottom, y0, y1, ease=None):
    def colour(x, y):
        t = clamp((y - y0) / float(y1 - y0))
        return mix(top, bottom, ease(t) if ease else t)
    return colour


def everywhere(x, y):
    return -1e9


# ---------------------------------------------------------------------------
# Window backgrounds


def finish_window(canvas, shape, outline, band):
    """Outline, hard silhouette, white outside, and no stray key colour inside
    the border band."""
    w, h = canvas.width, canvas.height
    canvas.paint(lambda x, y: -(shape(x, y) + 1.3), outline)
    for y in range(h):
        for x in range(w):
            i = y * w + x
            if shape(x + 0.5, y + 0.5) >= 0.0:
                canvas.r[i] = canvas.g[i] = canvas.b[i] = 255.0
                canvas.a[i] = 1.0
            elif x < band or y < band or x >= w - band or y >= h - band:
                if canvas.rgb(x, y) == WHITE:
                    canvas.r[i] = canvas.g[i] = canvas.b[i] = 254.0 * canvas.a[i]


def title_colour(top, bottom):
    return vertical(top, bottom, 0, TITLE_HEIGHT, ease=lambda t: t ** 0.8)


def draw_form(width, height, palette):
    outline, title_top, title_bottom, accent_left, accent_right, footer = palette
    c = Canvas(width, height, BODY)
    shape = sd_round_rect(0, 0, width, height, 12)
    box_title = (0, 0, width, TITLE_HEIGHT)
    c.paint(everywhere, title_colour(title_top, title_bottom), box=box_title)
    # A faint sheen along the top of the strip.
    c.paint(everywhere, vertical(WHITE + (0.35,), WHITE + (0.0,), 1, 14),
            box=(0, 1, width, 14))
    # Accent line with a soft shadow under it.
    def accent(x, y):
        return mix(accent_left, accent_right, x / float(width))
    c.paint(everywhere, accent, box=(0, TITLE_HEIGHT, width, TITLE_HEIGHT + 2))
    c.paint(everywhere, (255, 255, 255), alpha=0.55,
            box=(0, TITLE_HEIGHT + 1, width, TITLE_HEIGHT + 2))
    c.paint(everywhere, vertical(accent_left + (0.10,), accent_left + (0.0,),
                                 TITLE_HEIGHT + 2, TITLE_HEIGHT + 6),
            box=(0, TITLE_HEIGHT + 2, width, TITLE_HEIGHT + 6))
    # Footer band: a hairline and a tint.
    top = height - 10
    c.paint(everywhere, vertical(footer, mix(footer, outline, 0.12), top, height),
            box=(0, top, width, height))
    c.paint(everywhere, mix(footer, outline, 0.25), box=(0, top, width, top + 1))
    c.paint(everywhere, WHITE, alpha=0.7, box=(0, top + 1, width, top + 2))
    # A light inner edge just inside the outline.
    c.paint(sd_band(shape, -2.0, 0.5), WHITE, alpha=0.55)
    finish_window(c, shape, outline, 5)
    return c


PLUM = (PLUM_OUTLINE, PLUM_TITLE_TOP, PLUM_TITLE_BOTTOM, PLUM_ACCENT_LEFT,
        PLUM_ACCENT_RIGHT, PLUM_FOOTER)
TEAL = (TEAL_OUTLINE, TEAL_TITLE_TOP, TEAL_TITLE_BOTTOM, TEAL_ACCENT_LEFT,
        TEAL_ACCENT_RIGHT, TEAL_FOOTER)


def draw_welcome():
    w, h = 594, 590
    c = Canvas(w, h, WELCOME_BODY)
    shape = sd_round_rect(0, 0, w, h, 40)

    def wave(x):
        return 150 + 10 * math.sin(x / w * 2 * math.pi * 1.1 + 0.6) + 6 * math.sin(x / 90.0)

    def header_sdf(x, y):
        return y - wave(x)

    c.paint(header_sdf, vertical((212, 194, 230), (240, 232, 246), 0, 170,
                                 ease=lambda t: t ** 0.9), box=(0, 0, w, 175))
    # Translucent circles on the right of the header, clipped to it.
    for cx, cy, r, col, a in ((520, 30, 90, WHITE, 0.22), (440, 120, 56, WHITE, 0.16),
                              (560, 150, 46, (150, 96, 180), 0.10),
                              (380, 40, 26, WHITE, 0.18), (470, 64, 14, (150, 96, 180), 0.12)):
        c.paint(sd_intersect(sd_circle(cx, cy, r), header_sdf), col, alpha=a,
                box=(cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1))
    # A sheen along the top.
    c.paint(everywhere, vertical(WHITE + (0.35,), WHITE + (0.0,), 2, 40), box=(0, 2, w, 40))
    # The wave edge: a violet line with a white line under it.
    def edge(x, y):
        return mix(PLUM_ACCENT_LEFT, PLUM_ACCENT_RIGHT, x / float(w))
    c.paint(lambda x, y: abs(y - wave(x) - 0.5) - 0.9, edge, box=(0, 120, w, 175))
    c.paint(lambda x, y: abs(y - wave(x) - 2.5) - 0.6, WHITE, alpha=0.8, box=(0, 120, w, 178))
    # A second, fainter wave under it for depth.
    c.paint(lambda x, y: abs(y - wave(x) - 8 - 4 * math.sin(x / 70.0)) - 0.6,
            PLUM_ACCENT_RIGHT, alpha=0.25, box=(0, 125, w, 190))
    # Footer band.
    top = h - 14
    c.paint(everywhere, vertical(PLUM_FOOTER, mix(PLUM_FOOTER, PLUM_OUTLINE, 0.12), top, h),
            box=(0, top, w, h))
    c.paint(everywhere, mix(PLUM_FOOTER, PLUM_OUTLINE, 0.25), box=(0, top, w, top + 1))
    c.paint(everywhere, WHITE, alpha=0.7, box=(0, top + 1, w, top + 2))
    c.paint(sd_band(shape, -2.0, 0.5), WHITE, alpha=0.55)
    finish_window(c, shape, PLUM_OUTLINE, 68)
    return c


# ---------------------------------------------------------------------------
# Buttons


def draw_button(top, bottom, border, gloss, inner=None, bg=BODY):
    w, h = 120, 30
    c = Canvas(w, h, bg)
    shape = sd_round_rect(0.5, 0.5, w - 0.5, h - 0.5, 6)
    # A soft drop shadow one pixel down.
    c.paint(sd_round_rect(0.5, 1.5, w - 0.5, h + 0.5, 6), (0, 0, 0), alpha=0.10, box=(0, 0, w, h))
    c.paint(shape, vertical(top, bottom, 1, h - 1))
    # Gloss over the upper half.
    c.paint(sd_intersect(shape, lambda x, y: y - h * 0.5),
            vertical(WHITE + (gloss,), WHITE + (gloss * 0.25,), 0, h * 0.5))
    if inner:
        c.paint(sd_band(shape, -1.6, 0.5), inner, alpha=0.8)
    c.paint(sd_band(shape, -0.5, 0.5), border)
    return c


def draw_round_button():
    w, h = 165, 170
    c = Canvas(w, h, WELCOME_BODY)
    cx, cy, r = 82.5, 82.0, 72.0
    c.paint(sd_circle(cx, cy + 6, r - 2), (60, 20, 80), alpha=0.22, soft=9.0)
    c.paint(sd_circle(cx, cy, r), vertical((208, 184, 226), (104, 56, 126), cy - r, cy + r))
    c.paint(sd_circle(cx, cy, r - 5),
            vertical((176, 112, 204), (86, 36, 112), cy - r, cy + r, ease=lambda t: t ** 1.1))
    # Light coming back from below.
    c.paint(sd_intersect(sd_circle(cx, cy, r - 5), sd_ellipse(cx, cy + 50, 50, 24)),
            (222, 150, 236), alpha=0.30, soft=12.0)
    # Gloss on the top half.
    c.paint(sd_ellipse(cx, cy - 34, 54, 33),
            vertical(WHITE + (0.62,), WHITE + (0.04,), cy - 67, cy - 4))
    c.paint(sd_band(sd_circle(cx, cy, r), -0.5, 0.5), (84, 40, 104), alpha=0.9)
    return c


# ---------------------------------------------------------------------------
# Small title icons


def draw_title_icon(kind):
    w, h = 17, 16
    c = Canvas(w, h, BODY)
    strip = title_colour(PLUM_TITLE_TOP, PLUM_TITLE_BOTTOM)
    c.paint(everywhere, lambda x, y: strip(x, y + ICON_TOP))
    c.paint(everywhere, vertical(WHITE + (0.35,), WHITE + (0.0,), 1 - ICON_TOP, 14 - ICON_TOP),
            box=(0, 0, w, max(0, 14 - ICON_TOP)))
    cx, cy, r = 8.5, 8.0, 7.2
    if kind == "close":
        top, bottom = (196, 98, 132), (146, 48, 88)
    else:
        top, bottom = (160, 110, 186), (106, 60, 130)
    c.paint(sd_circle(cx, cy + 0.6, r), (60, 20, 80), alpha=0.18)
    c.paint(sd_circle(cx, cy, r), vertical(top, bottom, cy - r, cy + r))
    c.paint(sd_intersect(sd_circle(cx, cy, r - 0.8), lambda x, y: y - cy),
            vertical(WHITE + (0.40,), WHITE + (0.05,), cy - r, cy))
    if kind == "close":
        glyph = sd_union(sd_segment(5.9, 5.4, 11.1, 10.6, 0.95),
                         sd_segment(11.1, 5.4, 5.9, 10.6, 0.95))
    elif kind == "help":
        glyph = sd_union(sd_arc(8.5, 6.0, 2.3, 180, 215, 0.9),
                         sd_segment(9.3, 8.4, 8.5, 9.3, 0.9),
                         sd_circle(8.5, 12.0, 1.05))
    else:
        glyph = sd_union(sd_circle(8.5, 4.1, 1.1), sd_segment(8.5, 7.6, 8.5, 11.7, 0.95))
    c.paint(glyph, WHITE)
    return c


# ---------------------------------------------------------------------------
# Class marks of the startup list: a glossy dot on the flat body, so the list
# view can key the body colour out and the legend can show them as they are.


def draw_mark(top, bottom):
    w, h = 16, 16
    c = Canvas(w, h, BODY)
    cx, cy, r = 8.0, 8.0, 6.6
    c.paint(sd_circle(cx, cy + 0.6, r), (0, 0, 0), alpha=0.16)
    c.paint(sd_circle(cx, cy, r), vertical(top, bottom, cy - r, cy + r))
    c.paint(sd_ellipse(cx, cy - 2.6, 4.2, 2.6), vertical(WHITE + (0.65,), WHITE + (0.1,),
                                                         cy - 5.2, cy))
    c.paint(sd_band(sd_circle(cx, cy, r), -0.4, 0.4), mix(bottom, (0, 0, 0), 0.25), alpha=0.8)
    return c


# ---------------------------------------------------------------------------
# Switches (the tweaks and the memory page): On (green, knob right) or Off
# (grey, knob left), 40x20 on the flat body, and a small amber warning triangle.


def draw_switch(on):
    w, h = 40, 20
    c = Canvas(w, h, BODY)
    track = sd_round_rect(1.0, 2.0, w - 1.0, h - 2.0, 8.0)
    if on:
        top, bottom, edge = (132, 214, 120), (40, 146, 50), (30, 110, 38)
    else:
        top, bottom, edge = (214, 214, 218), (168, 168, 176), (128, 128, 136)
    c.paint(sd_round_rect(1.0, 3.0, w - 1.0, h - 1.0, 8.0), (0, 0, 0), alpha=0.12)
    c.paint(track, vertical(top, bottom, 2, h - 2))
    c.paint(sd_band(track, -0.5, 0.5), edge, alpha=0.9)
    kx = w - 11.0 if on else 11.0
    c.paint(sd_circle(kx, 10.6, 7.0), (0, 0, 0), alpha=0.18)
    c.paint(sd_circle(kx, 10.0, 7.0), vertical((255, 255, 255), (226, 226, 232), 3, 17))
    c.paint(sd_band(sd_circle(kx, 10.0, 7.0), -0.4, 0.4), mix(edge, (255, 255, 255), 0.3))
    return c


def draw_warning():
    w, h = 16, 16
    c = Canvas(w, h, BODY)
    a, b, d = (8.0, 1.6), (1.2, 14.4), (14.8, 14.4)

    def triangle(x, y):
        # Inside all three edges, rounded a little by the distance to the nearest one.
        def side(p, q):
            nx, ny = q[1] - p[1], p[0] - q[0]
            n = math.hypot(nx, ny)
            return ((x - p[0]) * nx + (y - p[1]) * ny) / n
        return -min(side(a, b), side(b, d), side(d, a)) - 0.4

    c.paint(triangle, vertical((255, 214, 90), (232, 150, 20), 1, 15))
    c.paint(sd_band(triangle, -0.4, 0.4), (170, 100, 10), alpha=0.9)
    c.paint(sd_union(sd_segment(8.0, 5.4, 8.0, 8.6, 1.0), sd_circle(8.0, 12.0, 1.1)), (60, 40, 10))
    return c


# ---------------------------------------------------------------------------
# Logo and application icon


def draw_logo(size, bg=None):
    """The product mark: a violet tile with a white gauge. Scales to any size;
    without `bg` the outside is transparent (for the icon)."""
    s = size / 64.0
    c = Canvas(size, size, bg)
    tile = sd_round_rect(2 * s, 2 * s, 62 * s, 62 * s, 14 * s)
    if bg:
        c.paint(sd_round_rect(2 * s, 3.5 * s, 62 * s, 63.5 * s, 14 * s), (40, 10, 60),
                alpha=0.22, soft=max(1.0, 2.0 * s))

    def diagonal(x, y):
        t = clamp((x + y) / (2.0 * size))
        return mix((168, 104, 200), (78, 34, 104), t)
    c.paint(tile, diagonal)
    c.paint(sd_intersect(tile, sd_ellipse(20 * s, 4 * s, 52 * s, 26 * s)),
            vertical(WHITE + (0.30,), WHITE + (0.02,), 2 * s, 30 * s))
    cx, cy, r = 32 * s, 35 * s, 17 * s
    stroke = max(0.75, 2.4 * s)
    c.paint(sd_arc(cx, cy, r, 135, 200, stroke), WHITE, alpha=0.95)
    c.paint(sd_arc(cx, cy, r, 350, 55, stroke), (126, 228, 206))
    if size >= 32:
        for a in (135, 180, 225, 270, 315):
            ax, ay = math.cos(math.radians(a)), math.sin(math.radians(a))
            c.paint(sd_segment(cx + ax * (r - 7 * s), cy + ay * (r - 7 * s),
                               cx + ax * (r - 5 * s), cy + ay * (r - 5 * s), 0.9 * s),
                    WHITE, alpha=0.7)
    angle = math.radians(-50)
    c.paint(sd_segment(cx, cy, cx + math.cos(angle) * 13 * s, cy + math.sin(angle) * 13 * s,
                       max(0.7, 1.7 * s)), WHITE)
    c.paint(sd_circle(cx, cy, max(1.2, 3.6 * s)), WHITE)
    c.paint(sd_circle(cx, cy, max(0.5, 1.4 * s)), (110, 58, 136))
    return c


# ---------------------------------------------------------------------------
# Files


def bmp_bytes(canvas):
    w, h = canvas.width, canvas.height
    stride = (w * 3 + 3) & ~3
    pad = b"\0" * (stride - w * 3)
    rows = []
    for y in range(h - 1, -1, -1):
        row = bytearray()
        for x in range(w):
            r, g, b = canvas.rgb(x, y)
            row += bytes((b, g, r))
        rows.append(bytes(row) + pad)
    pixels = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + pixels


def ico_bytes(canvases):
    """An icon file of 32-bit images with an AND mask, one per size."""
    images = []
    for c in canvases:
        w, h = c.width, c.height
        xor = bytearray()
        mask_stride = ((w + 31) // 32) * 4
        mask = bytearray()
        for y in range(h - 1, -1, -1):
            bits = bytearray(mask_stride)
            for x in range(w):
                r, g, b, a = c.rgba(x, y)
                xor += bytes((b, g, r, a))
                if a == 0:
                    bits[x // 8] |= 0x80 >> (x % 8)
            mask += bits
        info = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, len(xor) + len(mask),
                           0, 0, 0, 0)
        images.append((w, h, info + bytes(xor) + bytes(mask)))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for w, h, data in images:
        out += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, _, data in images)


# Resource name, size, painter. The program looks pictures up by these names.
PICTURES = [
    ("Form1", (500, 500), lambda: draw_form(500, 500, PLUM)),
    ("Form7", (350, 330), lambda: draw_form(350, 330, PLUM)),
    ("Form9", (330, 170), lambda: draw_form(330, 170, PLUM)),
    ("Button120x30A", (120, 30),
     lambda: draw_button((247, 244, 250), (216, 207, 228), (150, 130, 170), 0.55)),
    ("Button120x30B", (120, 30),
     lambda: draw_button((255, 250, 255), (222, 192, 242), (126, 76, 150), 0.65,
                         inner=(255, 255, 255))),
    ("Welcome", (594, 590), draw_welcome),
    ("WelcomeButton", (165, 170), draw_round_button),
    ("HelpButton", (17, 16), lambda: draw_title_icon("help")),
    ("CloseButton", (17, 16), lambda: draw_title_icon("close")),
    ("InfoButton", (17, 16), lambda: draw_title_icon("info")),
    ("Newsletter", (320, 270), lambda: draw_form(320, 270, TEAL)),
    ("NewsletterButtonA", (120, 30),
     lambda: draw_button((80, 146, 170), (38, 92, 114), (32, 72, 90), 0.30)),
    ("NewsletterButtonB", (120, 30),
     lambda: draw_button((56, 148, 180), (22, 92, 120), (22, 74, 96), 0.28,
                         inner=(150, 214, 232))),
    ("Logo", (64, 64), lambda: draw_logo(64, BODY)),
    ("SubscribeButton", (120, 30),
     lambda: draw_button((164, 104, 190), (96, 46, 120), (76, 34, 96), 0.32,
                         inner=(196, 150, 220))),
    # The startup item details window carries its own background and buttons.
    ("Details", (460, 340), lambda: draw_form(460, 340, PLUM)),
    ("DetailsButtonA", (120, 30),
     lambda: draw_button((250, 248, 252), (226, 220, 234), (160, 144, 178), 0.55)),
    ("DetailsButtonB", (120, 30),
     lambda: draw_button((255, 250, 255), (230, 206, 246), (126, 76, 150), 0.65,
                         inner=(255, 255, 255))),
    ("MarkGreen", (16, 16), lambda: draw_mark((120, 214, 110), (36, 140, 44))),
    ("MarkBlue", (16, 16), lambda: draw_mark((120, 170, 240), (30, 84, 190))),
    ("MarkRed", (16, 16), lambda: draw_mark((244, 120, 110), (186, 30, 30))),
    ("TweakOn", (40, 20), lambda: draw_switch(True)),
    ("TweakOff", (40, 20), lambda: draw_switch(False)),
    ("TweakWarning", (16, 16), draw_warning),
]

ICON_SIZES = (16, 32, 48)


def rc_path(path):
    return os.path.abspath(path).replace("\\", "/").replace('"', '""')


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: make_skin.py OUTPUT_FOLDER\n")
        return 2
    out = argv[1]
    os.makedirs(out, exist_ok=True)
    lines = ["// Drawn by tools/skin/make_skin.py; do not edit.",
             '1 ICON "%s"' % rc_path(os.path.join(out, "Korvane.ico"))]
    for name, size, painter in PICTURES:
        canvas = painter()
        if (canvas.width, canvas.height) != size:
            raise SystemExit("%s drawn at %dx%d" % (name, canvas.width, canvas.height))
        path = os.path.join(out, name + ".bmp")
        write(path, bmp_bytes(canvas))
        lines.append('%s RCDATA "%s"' % (name, rc_path(path)))
    write(os.path.join(out, "Korvane.ico"), ico_bytes([draw_logo(s) for s in ICON_SIZES]))
    write(os.path.join(out, "skin.rc"), ("\n".join(lines) + "\n").encode("ascii"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
