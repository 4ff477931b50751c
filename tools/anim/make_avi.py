#!/usr/bin/env python3
"""Draws Korvane.avi, the little clip the cleaner page loops while it works: a
broom sweeping grey dust off a floor, with sparkles where it has been.

    python3 tools/anim/make_avi.py OUTPUT_FILE

Design choices:
- 252 x 102 pixels, the size of the page's media panel, 40 frames at 4 frames
  per second. The page rewinds the clip when it finds it at frame 37 (it looks
  every 200 ms, so each frame must last longer than that), so frames 0..36 are
  one loop and frame 37 is frame 0 again; 38 and 39 are the ending played once
  the work is done: the dust settles away and the broom comes to rest.
- Everything moves with a period that divides the 37-frame loop (strokes,
  particle lives, twinkles), so the loop has no seam.
- Uncompressed 32-bit frames (the fourth byte unused): every player of the
  system's media interface shows them, and the file is made at build time, so
  its size does not matter. Not 24-bit: under Wine the RLE codec offers itself
  for any uncompressed clip and copies the frames byte for byte into a 32-bit
  display buffer, which scrambles 24-bit rows; 32-bit rows come through intact.
- The drawing reuses the skin's canvas and shapes (tools/skin/make_skin.py),
  so the clip sits on the same RGB(240,240,240) window colour with the same
  anti-aliased edges. No randomness, no time stamps: the same bytes every run.
"""

import math
import os
import struct
import sys

# The build must not leave compiled files in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "skin"))
from make_skin import (BODY, Canvas, clamp, everywhere, sd_circle,  # noqa: E402
                       sd_ellipse, sd_round_rect, sd_segment, sd_union, smooth, vertical)

WIDTH, HEIGHT = 252, 102
FRAMES = 40
LOOP = 37  # frames 0..36 loop; frame 37 is frame 0 again
FPS = 4

FLOOR = 88
HANDLE_TOP = (160, 112, 184)
HANDLE_BOTTOM = (102, 51, 102)
STRAW_LIGHT = (236, 204, 124)
STRAW_DARK = (190, 146, 64)
BAND = (122, 72, 140)
DUST = (132, 128, 136)
SPARKLE = (176, 128, 204)
SPARKLE_CORE = (255, 255, 255)

STROKES = 4  # sweeps of the broom per loop
PARTICLE_LAPS = 3  # lives of each dust particle per loop

# Dust particles: phase in the loop, height of the arc, reach, size.
PARTICLES = [((i * 7) % 16 / 16.0, 10 + (i * 5) % 17, 90 + (i * 13) % 60, 1.1 + (i % 3) * 0.45)
             for i in range(16)]
# Sparkles on the swept floor: place, size, twinkle phase.
SPARKLES = [(150, 40, 7.0, 0.00), (196, 24, 5.0, 0.35), (226, 56, 6.0, 0.70),
            (176, 66, 4.0, 0.15), (214, 34, 3.5, 0.55), (128, 20, 4.5, 0.85)]


def copy_canvas(source):
    c = Canvas(source.width, source.height)
    c.r, c.g, c.b, c.a = list(source.r), list(source.g), list(source.b), list(source.a)
    return c


def draw_backdrop():
    c = Canvas(WIDTH, HEIGHT, BODY)
    # A floor: a soft band fading down from a hairline.
    c.paint(everywhere, vertical((220, 216, 226), BODY, FLOOR, HEIGHT), box=(0, FLOOR, WIDTH, HEIGHT))
    c.paint(lambda x, y: abs(y - FLOOR) - 0.5,
            lambda x, y: (200, 194, 208, 1.0 - abs(x - WIDTH / 2.0) / (WIDTH / 2.0)),
            box=(0, FLOOR - 2, WIDTH, FLOOR + 2))
    return c


def draw_broom(c, head_x, lean):
    """The broom with its bristles on the floor at head_x, the handle leaning
    `lean` pixels to the right at its top."""
    top_x, top_y = head_x + 26 + lean, 8.0
    neck_x, neck_y = head_x + 4, FLOOR - 24.0
    # Shadow on the floor.
    c.paint(sd_ellipse(head_x + 2, FLOOR + 2, 24, 3), (60, 40, 80), alpha=0.16, soft=2.0,
            box=(head_x - 26, FLOOR - 4, head_x + 30, FLOOR + 8))
    box = (min(top_x, head_x) - 26, 0, max(top_x, head_x) + 30, FLOOR + 2)
    # Handle, lit from the left.
    c.paint(sd_segment(top_x, top_y, neck_x, neck_y, 2.2),
            vertical(HANDLE_TOP, HANDLE_BOTTOM, top_y, neck_y), box=box)
    c.paint(sd_segment(top_x - 0.9, top_y + 1, neck_x - 0.9, neck_y, 0.6), (255, 255, 255),
            alpha=0.35, box=box)
    c.paint(sd_circle(top_x, top_y, 3.2), HANDLE_BOTTOM, box=box)
    # Bristles: a fan from the binding down to the floor, then a few strands.
    tilt = (top_x - neck_x) / (neck_y - top_y)

    def fan(x, y):
        t = clamp((y - neck_y) / (FLOOR - neck_y))
        half = 7 + 15 * t
        centre = neck_x - tilt * (y - neck_y) * 0.6
        return max(abs(x - centre) - half, neck_y + 2 - y, y - FLOOR)
    c.paint(fan, vertical(STRAW_LIGHT, STRAW_DARK, neck_y, FLOOR), box=box)
    for k in range(-3, 4):
        bottom_x = neck_x - tilt * (FLOOR - neck_y) * 0.6 + k * 5.2
        c.paint(sd_segment(neck_x + k * 2.0, neck_y + 6, bottom_x, FLOOR - 1, 0.45), STRAW_DARK,
                alpha=0.55, box=box)
    # The binding.
    c.paint(sd_round_rect(neck_x - 9, neck_y - 1, neck_x + 9, neck_y + 6, 2.5),
            vertical(BAND, HANDLE_BOTTOM, neck_y - 1, neck_y + 6), box=box)
    c.paint(sd_segment(neck_x - 7, neck_y + 0.8, neck_x + 7, neck_y + 0.8, 0.5), (255, 255, 255),
            alpha=0.35, box=box)


def draw_sparkle(c, x, y, size, glow):
    if glow <= 0.02:
        return
    r = size * (0.55 + 0.45 * glow)
    star = sd_union(sd_ellipse(x, y, r, r * 0.18), sd_ellipse(x, y, r * 0.18, r))
    box = (x - r - 2, y - r - 2, x + r + 2, y + r + 2)
    c.paint(sd_circle(x, y, r * 0.45), SPARKLE, alpha=0.18 * glow, soft=2.5, box=box)
    c.paint(star, SPARKLE, alpha=0.9 * glow, box=box)
    c.paint(sd_circle(x, y, max(0.8, r * 0.16)), SPARKLE_CORE, alpha=glow, box=box)


def broom_place(t, calm):
    """The broom's head position and lean at time t (in frames): STROKES sweeps
    per loop, stilled by `calm` (0 sweeping, 1 at rest)."""
    phase = 2 * math.pi * STROKES * t / LOOP
    sway = 1.0 - calm
    head_x = 64 + 20 * math.sin(phase) * sway
    lean = 6 * math.cos(phase) * sway
    return head_x, lean


def draw_frame(backdrop, frame):
    c = copy_canvas(backdrop)
    t = float(frame)
    # The ending eases everything still after frame 37 (which equals frame 0).
    calm = smooth((frame - LOOP) / float(FRAMES - 1 - LOOP)) if frame > LOOP else 0.0

    for x, y, size, phase in SPARKLES:
        twinkle = math.sin(math.pi * ((2.0 * t / LOOP + phase) % 1.0)) ** 2
        draw_sparkle(c, x, y, size, twinkle + (1.0 - twinkle) * calm)

    # Dust: each particle leaves the bristles, arcs up and right and fades. Its
    # start follows the broom as it was when the particle left.
    fade = 1.0 - calm
    for phase, rise, reach, size in PARTICLES:
        life = (PARTICLE_LAPS * t / LOOP + phase) % 1.0
        born = t - life * LOOP / PARTICLE_LAPS
        start_x = broom_place(born, 0.0)[0] + 20
        x = start_x + reach * life
        y = FLOOR - 2 - rise * math.sin(math.pi * min(1.0, life * 1.3)) - 3 * life
        alpha = smooth(life / 0.12) * (1.0 - smooth((life - 0.55) / 0.45)) * 0.75 * fade
        if alpha <= 0.01:
            continue
        r = size * (1.0 + 0.8 * life)
        c.paint(sd_circle(x, y, r), DUST, alpha=alpha, soft=1.0 + life,
                box=(x - r - 3, y - r - 3, x + r + 3, y + r + 3))

    head_x, lean = broom_place(t, calm)
    draw_broom(c, head_x, lean)
    return c


def dib_bytes(canvas):
    """Bottom-up 32-bit rows: blue, green, red, 0."""
    rows = []
    for y in range(canvas.height - 1, -1, -1):
        row = bytearray()
        for x in range(canvas.width):
            r, g, b = canvas.rgb(x, y)
            row += bytes((b, g, r, 0))
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(fourcc, data):
    return fourcc + struct.pack("<I", len(data)) + data + (b"\0" if len(data) % 2 else b"")


def riff_list(kind, fourcc, parts):
    return chunk(kind, fourcc + b"".join(parts))


def avi_bytes(frames):
    size = len(frames[0])
    avih = struct.pack("<14I", 1000000 // FPS, size * FPS, 0,
                       0x10,  # AVIF_HASINDEX
                       len(frames), 0, 1, size, WIDTH, HEIGHT, 0, 0, 0, 0)
    strh = struct.pack("<4s4sIHHIIIIIIIIhhhh", b"vids", b"DIB ", 0, 0, 0, 0, 1, FPS, 0,
                       len(frames), size, 0xFFFFFFFF, 0, 0, 0, WIDTH, HEIGHT)
    strf = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 32, 0, size, 0, 0, 0, 0)
    hdrl = riff_list(b"LIST", b"hdrl", [
        chunk(b"avih", avih),
        riff_list(b"LIST", b"strl", [chunk(b"strh", strh), chunk(b"strf", strf)]),
    ])
    movi_chunks = [chunk(b"00db", f) for f in frames]
    movi = riff_list(b"LIST", b"movi", movi_chunks)
    # Offsets count from the "movi" type code, each to its chunk's header.
    index = bytearray()
    offset = 4
    for c, f in zip(movi_chunks, frames):
        index += struct.pack("<4sIII", b"00db", 0x10, offset, len(f))  # AVIIF_KEYFRAME
        offset += len(c)
    return riff_list(b"RIFF", b"AVI ", [hdrl, movi, chunk(b"idx1", bytes(index))])


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: make_avi.py OUTPUT_FILE\n")
        return 2
    backdrop = draw_backdrop()
    frames = [dib_bytes(draw_frame(backdrop, f)) for f in range(FRAMES)]
    folder = os.path.dirname(os.path.abspath(argv[1]))
    os.makedirs(folder, exist_ok=True)
    # Written whole under another name first: a build stopped halfway leaves no
    # clip that looks finished.
    partial = argv[1] + ".part"
    with open(partial, "wb") as f:
        f.write(avi_bytes(frames))
    os.replace(partial, argv[1])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
