#!/usr/bin/env python3
"""Draws the status pictures and the application icon (run by hand; the files are committed).

The status pictures and the windows' icon are XPM files compiled in as Qt resources. The
application icon is also written for the desktop's hicolor theme, from the same drawing: PNG at
16 to 256 pixels and a scalable SVG."""
import os
import struct
import zlib

ROOT = os.path.dirname(os.path.abspath(__file__))
HERE = os.path.join(ROOT, "pictures")
ICONS = os.path.join(ROOT, "icons", "hicolor")
ICON_NAME = "org.quorvel.Quorvel"
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[None] * w for _ in range(h)]

        self.shapes = []  # every rectangle painted, in order: the drawing at any scale

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c
            self.shapes.append((x, y, x, y, c))

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                if 0 <= x < self.w and 0 <= y < self.h:
                    self.px[y][x] = c
        self.shapes.append((x0, y0, x1, y1, c))

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.set(x, y0, c)
            self.set(x, y1, c)
        for y in range(y0, y1 + 1):
            self.set(x0, y, c)
            self.set(x1, y, c)

    def boxed(self, x0, y0, x1, y1, fill, line):
        self.rect(x0, y0, x1, y1, fill)
        self.frame(x0, y0, x1, y1, line)

    def ellipse(self, cx, cy, rx, ry, c, clip=None):
        for y in range(self.h):
            for x in range(self.w):
                if ((x + 0.5 - cx) / rx) ** 2 + ((y + 0.5 - cy) / ry) ** 2 <= 1.0:
                    if clip is None or clip(x, y):
                        self.set(x, y, c)

    def save(self, name):
        colours = sorted({c for row in self.px for c in row if c})
        keys = "abcdefghijklmnopqrstuvwxyz"
        key = {c: keys[i] for i, c in enumerate(colours)}
        lines = ['"%d %d %d 1 ",' % (self.w, self.h, len(colours) + 1), '"  c None",']
        lines += ['"%s c %s",' % (key[c], c) for c in colours]
        rows = ['"%s"' % "".join(key[c] if c else " " for c in row) for row in self.px]
        ident = name.replace("-", "_")
        with open(os.path.join(HERE, name + ".xpm"), "w") as f:
            f.write("/* XPM */\nstatic const char *%s[] = {\n" % ident)
            f.write("\n".join(lines) + "\n" + ",\n".join(rows) + "\n};\n")


    def colour_at(self, x, y):
        """The colour at a point of the drawing in pixel units (every shape is pixel-aligned)."""
        return self.px[int(y)][int(x)]

    def save_svg(self, path):
        rects = ['<rect x="%d" y="%d" width="%d" height="%d" fill="%s"/>'
                 % (x0, y0, x1 - x0 + 1, y1 - y0 + 1, c) for x0, y0, x1, y1, c in self.shapes]
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
                    'viewBox="0 0 %d %d" shape-rendering="crispEdges">\n'
                    % (self.w, self.h, self.w, self.h))
            f.write("\n".join(rects) + "\n</svg>\n")

    def save_png(self, path, size):
        """The drawing scaled to size × size pixels; each pixel averages 8 × 8 samples."""
        n = 8
        rows = []
        for py in range(size):
            row = bytearray([0])  # filter type none
            for px in range(size):
                r = g = b = a = 0
                for sy in range(n):
                    for sx in range(n):
                        c = self.colour_at((px + (sx + 0.5) / n) * self.w / size,
                                           (py + (sy + 0.5) / n) * self.h / size)
                        if c:
                            r += int(c[1:3], 16)
                            g += int(c[3:5], 16)
                            b += int(c[5:7], 16)
                            a += 1
                if a:
                    row += bytes([round(r / a), round(g / a), round(b / a), round(255 * a / n / n)])
                else:
                    row += bytes(4)
            rows.append(bytes(row))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(b"".join(rows), 9)))
            f.write(chunk(b"IEND", b""))


def globe(name, sea, land):
    c = Canvas(32, 32)
    inside = lambda x, y: (x + 0.5 - 16) ** 2 + (y + 0.5 - 16) ** 2 <= 14.0 ** 2
    c.ellipse(16, 16, 15, 15, land)          # rim
    c.ellipse(16, 16, 14, 14, sea)           # sea
    for cx, cy, rx, ry in [(11, 10, 6, 4), (8, 14, 3, 4), (21, 18, 5, 7), (12, 23, 3, 3),
                           (23, 8, 3, 2)]:
        c.ellipse(cx, cy, rx, ry, land, clip=inside)
    c.save(name)


def computer(name, body, screen, line, highlight, x0=3, y0=2, canvas=None, scale=1.0):
    c = canvas or Canvas(32, 32)
    w, h = int(25 * scale), int(19 * scale)
    c.boxed(x0, y0, x0 + w, y0 + h, body, line)                  # monitor
    c.boxed(x0 + 3, y0 + 3, x0 + w - 3, y0 + h - 3, screen, line)  # screen
    for k in range(int(5 * scale)):                                # highlight
        c.set(x0 + 5 + k, y0 + 5, highlight)
    for k in range(int(3 * scale)):
        c.set(x0 + 5, y0 + 6 + k, highlight)
    mid = x0 + w // 2
    c.boxed(mid - 2, y0 + h + 1, mid + 2, y0 + h + 3, body, line)  # neck
    c.boxed(x0 + 4, y0 + h + 4, x0 + w - 4, y0 + h + 7, body, line)  # base
    if canvas is None:
        c.save(name)
    return c


def router(name, body, line):
    c = Canvas(32, 10)
    c.boxed(0, 1, 31, 8, body, line)
    for x in (4, 8, 12, 16, 20):
        c.rect(x, 3, x + 1, 6, line)
    c.rect(25, 4, 27, 5, line)
    c.save(name)


def printer(name, body, line, button):
    c = Canvas(32, 32)
    c.boxed(9, 2, 22, 12, "#FFFFFF", line)   # paper going in
    for y in (5, 7, 9):
        c.rect(11, y, 20, y, line)
    c.boxed(2, 11, 29, 24, body, line)        # body
    c.rect(4, 20, 27, 20, line)               # paper slot
    c.boxed(23, 14, 26, 16, button, line)     # button
    c.boxed(7, 21, 24, 29, "#FFFFFF", line)   # paper coming out
    c.rect(9, 25, 20, 25, line)
    c.save(name)


def icon(name):
    c = Canvas(32, 32)
    computer(None, "#D4F0FF", "#2557FF", "#310096", "#48B8FF", x0=1, y0=1, canvas=c, scale=0.7)
    computer(None, "#D4F0FF", "#310096", "#310096", "#FFFFFF", x0=12, y0=10, canvas=c, scale=0.7)
    c.save(name)
    c.save_svg(os.path.join(ICONS, "scalable", "apps", ICON_NAME + ".svg"))
    for size in ICON_SIZES:
        c.save_png(os.path.join(ICONS, "%dx%d" % (size, size), "apps", ICON_NAME + ".png"), size)


globe("globe", "#0080FF", "#00FF80")
globe("globe-alarm", "#FFAA25", "#FF0000")
globe("globe-grey", "#CECECE", "#565656")
computer("pc-loopback", "#000000", "#2557FF", "#000000", "#48B8FF")
computer("pc", "#D4F0FF", "#310096", "#310096", "#FFFFFF")
computer("pc-alarm", "#FFAA00", "#FF0000", "#FF0000", "#FFFFFF")
computer("pc-grey", "#CECECE", "#565656", "#565656", "#FFFFFF")
router("router", "#FFD48E", "#000000")
router("router-alarm", "#FFC66B", "#FF0000")
router("router-grey", "#CECECE", "#565656")
printer("printer", "#FFFFFF", "#000000", "#94AECB")
printer("printer-alarm", "#FFAA25", "#FF0000", "#94AECB")
printer("printer-grey", "#CECECE", "#565656", "#CECECE")
icon("quorvel")
