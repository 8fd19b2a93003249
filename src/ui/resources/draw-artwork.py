#!/usr/bin/env python3
"""Draws the editor's images with nothing but the standard library.

    OrvexLogo.png  156 x 50  the maker's mark and name
    prod.png       179 x 26  "V-LARNO" in grey capitals
    icons/         the application icon (the logo's mark) as PNG in the desktop's usual
                   sizes and as SVG, installed into share/icons/hicolor

Letters are strokes (line segments in a 0..1 box) drawn with an anti-aliased pen, so the
images come out the same on every machine without fonts. Run it from anywhere; it writes
beside itself. The sizes matter: the editor's logo and product areas are derived from them.
"""

import math
import os
import struct
import zlib

# Glyphs: segments in a box of width `w` (x 0..w) and height 1 (y 0 at the top).
GLYPHS = {
    "V": (0.78, [((0, 0), (0.39, 1)), ((0.39, 1), (0.78, 0))]),
    "-": (0.42, [((0.06, 0.56), (0.36, 0.56))]),
    "L": (0.58, [((0, 0), (0, 1)), ((0, 1), (0.56, 1))]),
    "A": (0.80, [((0, 1), (0.40, 0)), ((0.40, 0), (0.80, 1)), ((0.16, 0.62), (0.64, 0.62))]),
    "R": (0.66, [((0, 1), (0, 0)), ((0, 0), (0.42, 0)), ((0.42, 0), (0.60, 0.10)), ((0.60, 0.10), (0.62, 0.28)),
                 ((0.62, 0.28), (0.56, 0.42)), ((0.56, 0.42), (0.40, 0.50)), ((0.40, 0.50), (0, 0.50)),
                 ((0.34, 0.50), (0.66, 1))]),
    "N": (0.70, [((0, 1), (0, 0)), ((0, 0), (0.70, 1)), ((0.70, 1), (0.70, 0))]),
    "O": (0.84, "ring"),
    "E": (0.58, [((0.56, 0), (0, 0)), ((0, 0), (0, 1)), ((0, 1), (0.56, 1)), ((0, 0.5), (0.46, 0.5))]),
    "X": (0.72, [((0, 0), (0.72, 1)), ((0.72, 0), (0, 1))]),
    "U": (0.66, "cup"),
    "D": (0.68, "dee"),
    "I": (0.10, [((0.05, 0), (0.05, 1))]),
}


def arc (cx, cy, rx, ry, start, end, steps=40):
    points = [(cx + rx * math.cos (start + (end - start) * i / steps),
               cy + ry * math.sin (start + (end - start) * i / steps)) for i in range (steps + 1)]
    return list (zip (points[:-1], points[1:]))


def glyph_segments (char):
    width, shape = GLYPHS[char]

    if shape == "ring":
        return width, arc (width / 2, 0.5, width / 2, 0.5, 0, 2 * math.pi, 60)
    if shape == "cup":
        return width, [((0, 0), (0, 0.66)), ((width, 0), (width, 0.66))] + arc (width / 2, 0.66, width / 2, 0.34, 0, math.pi)
    if shape == "dee":
        return width, [((0, 0), (0, 1)), ((0, 0), (0.24, 0)), ((0, 1), (0.24, 1))] \
                      + arc (0.24, 0.5, width - 0.24, 0.5, -math.pi / 2, math.pi / 2)
    return width, shape


class Canvas:
    def __init__ (self, width, height):
        self.width, self.height = width, height
        self.pixels = [[(0, 0, 0, 0.0) for _ in range (width)] for _ in range (height)]

    def blend (self, x, y, colour, coverage):
        if coverage <= 0 or not (0 <= x < self.width and 0 <= y < self.height):
            return
        r, g, b = colour
        dr, dg, db, da = self.pixels[y][x]
        a = min (1.0, coverage)
        out_a = a + da * (1 - a)
        if out_a == 0:
            return
        mix = lambda s, d: (s * a + d * da * (1 - a)) / out_a
        self.pixels[y][x] = (mix (r, dr), mix (g, dg), mix (b, db), out_a)

    def stroke (self, segments, colour, thickness):
        """Anti-aliased pen: coverage falls off over one pixel at the stroke's edge."""
        half = thickness / 2
        xs = [p[0] for s in segments for p in s]
        ys = [p[1] for s in segments for p in s]
        x0, x1 = max (0, int (min (xs) - half - 2)), min (self.width, int (max (xs) + half + 2))
        y0, y1 = max (0, int (min (ys) - half - 2)), min (self.height, int (max (ys) + half + 2))

        for y in range (y0, y1):
            for x in range (x0, x1):
                px, py = x + 0.5, y + 0.5
                d = min (distance_to_segment (px, py, a, b) for a, b in segments)
                self.blend (x, y, colour, half + 0.5 - d)

    def fill_disc (self, cx, cy, radius, colour):
        for y in range (self.height):
            for x in range (self.width):
                d = math.hypot (x + 0.5 - cx, y + 0.5 - cy)
                self.blend (x, y, colour, radius + 0.5 - d)

    def text (self, string, left, top, height, colour, thickness, spacing):
        x = left
        for char in string:
            if char == " ":
                x += height * 0.35
                continue
            width, segments = glyph_segments (char)
            scaled = [((x + ax * height, top + ay * height), (x + bx * height, top + by * height))
                      for (ax, ay), (bx, by) in segments]
            self.stroke (scaled, colour, thickness)
            x += width * height + spacing
        return x

    def write_png (self, path):
        rows = b""
        for row in self.pixels:
            rows += b"\x00" + bytes (int (round (c)) for r, g, b, a in row
                                     for c in (r, g, b, a * 255))

        def chunk (kind, data):
            return struct.pack (">I", len (data)) + kind + data + struct.pack (">I", zlib.crc32 (kind + data) & 0xffffffff)

        header = struct.pack (">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        with open (path, "wb") as f:
            f.write (b"\x89PNG\r\n\x1a\n" + chunk (b"IHDR", header)
                     + chunk (b"IDAT", zlib.compress (rows, 9)) + chunk (b"IEND", b""))


def distance_to_segment (px, py, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0 if length2 == 0 else max (0.0, min (1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
    return math.hypot (px - (ax + t * dx), py - (ay + t * dy))


def text_width (string, height, spacing):
    total = 0
    for char in string:
        total += height * 0.35 if char == " " else GLYPHS[char][0] * height + spacing
    return total - spacing


def draw_product (path):
    canvas = Canvas (179, 26)
    height, spacing, thickness = 18, 5, 3.2
    width = text_width ("V-LARNO", height, spacing)
    canvas.text ("V-LARNO", (179 - width) / 2, 4, height, (0x70, 0x70, 0x70), thickness, spacing)
    canvas.write_png (path)


INK = (0x2a, 0x36, 0x4a)
ACCENT = (0xd0, 0x4a, 0x2a)
RING = (0xee, 0xee, 0xee)
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def draw_mark (canvas, cx, cy, scale):
    """The mark: a disc with a stylised "O" ring cut into it and an accent dot (21 units wide)."""
    canvas.fill_disc (cx, cy, 21 * scale, INK)
    canvas.stroke (arc (cx, cy, 11 * scale, 11 * scale, 0, 2 * math.pi, 60), RING, 4.5 * scale)
    canvas.fill_disc (cx + 11 * scale, cy - 11 * scale, 4.5 * scale, ACCENT)


def draw_icon (path, size):
    canvas = Canvas (size, size)
    draw_mark (canvas, size / 2, size / 2, size / 44)
    canvas.write_png (path)


def write_icon_svg (path):
    hex_colour = lambda c: "#%02x%02x%02x" % c
    with open (path, "w") as f:
        f.write ('<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 44 44">\n'
                 f' <circle cx="22" cy="22" r="21" fill="{hex_colour (INK)}"/>\n'
                 f' <circle cx="22" cy="22" r="11" fill="none" stroke="{hex_colour (RING)}" stroke-width="4.5"/>\n'
                 f' <circle cx="33" cy="11" r="4.5" fill="{hex_colour (ACCENT)}"/>\n'
                 '</svg>\n')


def draw_logo (path):
    canvas = Canvas (156, 50)
    ink = INK
    accent = ACCENT

    draw_mark (canvas, 25, 25, 1)

    canvas.text ("ORVEX", 54, 9, 20, ink, 3.4, 4)
    canvas.text ("AUDIO", 55, 36, 8, accent, 1.6, 3.2)
    canvas.write_png (path)


if __name__ == "__main__":
    here = os.path.dirname (os.path.abspath (__file__))
    draw_logo (os.path.join (here, "OrvexLogo.png"))
    draw_product (os.path.join (here, "prod.png"))

    icons = os.path.join (here, "icons")
    os.makedirs (icons, exist_ok=True)
    for size in ICON_SIZES:
        draw_icon (os.path.join (icons, "%dx%d.png" % (size, size)), size)
    write_icon_svg (os.path.join (icons, "scalable.svg"))
