#!/usr/bin/env python3
"""Draws the sample world's map and the row icons, and writes the sample world's areas.yaml.

    python3 tests/support/make-sample-images.py [DIR]

Writes lingo_map.png (a stylised floor plan of the small sample world that the tests use,
tests/support/sample_world/LL1.yaml) and areas.yaml (one marker position per map area, at
the centre of the area's room on the map, plus the small rooms folded into a neighbour)
into tests/support/sample_world/, and checked.png and unchecked.png (64x64 row icons with
transparency, which the tracker ships) into assets/. Given a DIR, writes all four there.
Uses only the standard library; the output is the same byte for byte on every run.

The map never uses the marker colours the tracker paints over it (pure green, red,
yellow and the stock grey), nor pure black, so markers can be told apart from the
map by their pixels. The script checks this, and that every 74x74 marker lies
inside the image and clear of every other marker.
"""

import math
import os
import struct
import sys
import zlib

MAP_W, MAP_H = 1600, 900
MARKER = 74  # the tracker's marker side, centred on an area's position
FORBIDDEN = {(0, 255, 0), (255, 0, 0), (255, 255, 0), (128, 128, 128), (0, 0, 0)}

# Palette (all muted, so that the tracker's markers stand out).
BACKGROUND = (14, 17, 27)
GRID = (21, 26, 39)
CORRIDOR = (40, 47, 66)
CORRIDOR_EDGE = (58, 68, 94)
SUNWARP = (222, 176, 96)
SUNWARP_CORE = (120, 84, 40)
PAINTING_FRAME = (176, 146, 104)
PAINTING_CANVAS = (70, 104, 132)
FRAME = (64, 76, 104)

# Wings of the floor plan: (fill, outline).
WINGS = {
    "start": ((48, 78, 104), (112, 160, 204)),
    "hub": ((58, 66, 112), (132, 146, 222)),
    "crust": ((92, 66, 54), (200, 146, 112)),
    "tower": ((104, 70, 44), (226, 150, 84)),
    "outside": ((44, 86, 80), (104, 190, 172)),
    "hunt": ((84, 56, 96), (186, 132, 212)),
    "study": ((66, 62, 90), (160, 150, 206)),
    "pilgrim": ((96, 84, 50), (214, 186, 112)),
}

# Rooms drawn on the map: name, wing, centre, size. A room with a marker is an area
# of areas.yaml; the map position is the centre.
ROOMS = [
    ("Cipher Study", "study", (170, 140), (190, 140)),
    ("Hot Crusts Area", "crust", (450, 140), (190, 140)),
    ("Crossroads", "crust", (760, 140), (200, 140)),
    ("Orange Tower Seventh Floor", "tower", (1420, 140), (180, 160)),
    ("Pilgrim Antechamber", "pilgrim", (170, 420), (190, 150)),
    ("Lantern Gallery", "study", (450, 420), (200, 150)),
    ("Hub Room", "hub", (760, 450), (260, 210)),
    ("Outside The Undeterred", "outside", (1080, 380), (200, 140)),
    ("Orange Tower Fourth Floor", "tower", (1420, 400), (180, 160)),
    ("Outside The Initiated", "outside", (1080, 620), (200, 140)),
    ("Orange Tower First Floor", "tower", (1420, 640), (180, 160)),
    ("Second Room", "start", (170, 800), (190, 130)),
    ("Echo Chamber", "hub", (450, 800), (190, 130)),
    ("Starting Room", "start", (760, 800), (220, 130)),
    ("Outside The Agreeable", "outside", (1080, 820), (200, 120)),
    ("Color Hunt", "hunt", (1420, 830), (180, 110)),
]

# Small rooms drawn without a marker of their own: name, wing, centre, size, the
# area they are folded into.
FOLDED = [
    ("Roof", "tower", (1115, 130), (330, 120), "Orange Tower Seventh Floor"),
    ("Mirror Nook", "study", (450, 580), (110, 80), "Lantern Gallery"),
]

# Corridors between room centres, drawn as straight or L-shaped bands (the first
# leg runs horizontally when `horizontal_first`).
CORRIDORS = [
    ("Starting Room", "Hub Room", True),
    ("Starting Room", "Echo Chamber", True),
    ("Echo Chamber", "Second Room", True),
    ("Hub Room", "Lantern Gallery", True),
    ("Lantern Gallery", "Mirror Nook", True),
    ("Lantern Gallery", "Pilgrim Antechamber", True),
    ("Pilgrim Antechamber", "Cipher Study", True),
    ("Hub Room", "Crossroads", True),
    ("Crossroads", "Hot Crusts Area", True),
    ("Crossroads", "Roof", True),
    ("Roof", "Orange Tower Seventh Floor", True),
    ("Hub Room", "Outside The Undeterred", False),
    ("Hub Room", "Outside The Initiated", False),
    ("Outside The Undeterred", "Orange Tower Fourth Floor", True),
    ("Outside The Initiated", "Orange Tower First Floor", True),
    ("Orange Tower First Floor", "Color Hunt", True),
    ("Color Hunt", "Outside The Agreeable", True),
]

# Sunwarp pads (dots, room, end, corner) and paintings (room, side) as small
# decorations, placed clear of the room's marker.
SUNWARPS = [
    (1, "Hub Room", "enter", "right"), (1, "Crossroads", "exit", "right"),
    (2, "Hot Crusts Area", "enter", "right"), (2, "Outside The Initiated", "exit", "right"),
    (3, "Orange Tower First Floor", "enter", "right"),
    (3, "Outside The Undeterred", "exit", "right"),
    (4, "Orange Tower Fourth Floor", "enter", "right"), (4, "Color Hunt", "exit", "right"),
    (5, "Outside The Agreeable", "enter", "right"), (5, "Cipher Study", "exit", "left"),
    (6, "Cipher Study", "enter", "right"), (6, "Echo Chamber", "exit", "right"),
]
PAINTINGS = [
    ("Starting Room", "top"), ("Hub Room", "left"), ("Echo Chamber", "top"),
    ("Outside The Undeterred", "top"), ("Pilgrim Antechamber", "top"),
    ("Lantern Gallery", "top"),
]


class Canvas:
    """An RGB or RGBA picture with the few shapes the assets need, anti-aliased by
    the distance of each pixel centre from the shape's edge."""

    def __init__(self, width, height, channels, fill):
        self.width, self.height, self.channels = width, height, channels
        self.pixels = bytearray(bytes(fill) * (width * height))

    def blend(self, x, y, colour, coverage):
        if coverage <= 0 or not (0 <= x < self.width and 0 <= y < self.height):
            return
        coverage = min(coverage, 1.0)
        i = (y * self.width + x) * self.channels
        p = self.pixels
        if self.channels == 4:
            old_a = p[i + 3] / 255.0
            new_a = coverage + old_a * (1 - coverage)
            for c in range(3):
                mixed = (colour[c] * coverage + p[i + c] * old_a * (1 - coverage)) / new_a
                p[i + c] = int(round(mixed))
            p[i + 3] = int(round(new_a * 255))
        else:
            for c in range(3):
                p[i + c] = int(round(colour[c] * coverage + p[i + c] * (1 - coverage)))

    def shape(self, box, distance, colour):
        """Paints where distance(x, y) < 0 (a signed distance, pixels), with a soft edge."""
        x0, y0, x1, y1 = (int(math.floor(v)) for v in box)
        for y in range(max(0, y0 - 1), min(self.height, y1 + 2)):
            for x in range(max(0, x0 - 1), min(self.width, x1 + 2)):
                self.blend(x, y, colour, 0.5 - distance(x + 0.5, y + 0.5))

    def rect(self, x0, y0, x1, y1, colour):
        """A sharp, axis-aligned filled rectangle [x0, x1) x [y0, y1)."""
        for y in range(max(0, y0), min(self.height, y1)):
            for x in range(max(0, x0), min(self.width, x1)):
                self.blend(x, y, colour, 1.0)

    def rounded_rect(self, cx, cy, w, h, radius, colour, stroke=None):
        """A filled rounded rectangle, or its outline of the given stroke width."""
        hw, hh = w / 2.0, h / 2.0

        def distance(x, y):
            qx, qy = abs(x - cx) - hw + radius, abs(y - cy) - hh + radius
            outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
            d = outside + min(max(qx, qy), 0.0) - radius
            return abs(d + stroke / 2.0) - stroke / 2.0 if stroke else d

        self.shape((cx - hw, cy - hh, cx + hw, cy + hh), distance, colour)

    def disc(self, cx, cy, r, colour, stroke=None):
        def distance(x, y):
            d = math.hypot(x - cx, y - cy) - r
            return abs(d) - stroke / 2.0 if stroke else d

        self.shape((cx - r - 2, cy - r - 2, cx + r + 2, cy + r + 2), distance, colour)

    def polyline(self, points, width, colour):
        """A thick line through the points with round joins and ends."""
        half = width / 2.0

        def distance(x, y):
            best = float("inf")
            for (ax, ay), (bx, by) in zip(points, points[1:]):
                dx, dy = bx - ax, by - ay
                t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
                best = min(best, math.hypot(x - ax - t * dx, y - ay - t * dy))
            return best - half

        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        self.shape((min(xs) - half, min(ys) - half, max(xs) + half, max(ys) + half),
                   distance, colour)

    def png(self):
        colour_type = 6 if self.channels == 4 else 2
        stride = self.width * self.channels
        raw = b"".join(b"\x00" + bytes(self.pixels[y * stride:(y + 1) * stride])
                       for y in range(self.height))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, colour_type, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def room_table():
    table = {name: (wing, centre, size) for name, wing, centre, size in ROOMS}
    for name, wing, centre, size, _ in FOLDED:
        table[name] = (wing, centre, size)
    return table


def draw_map():
    canvas = Canvas(MAP_W, MAP_H, 3, BACKGROUND)
    rooms = room_table()

    # A faint drafting grid and a frame.
    for x in range(0, MAP_W, 40):
        canvas.rect(x, 0, x + 1, MAP_H, GRID)
    for y in range(0, MAP_H, 40):
        canvas.rect(0, y, MAP_W, y + 1, GRID)
    for inset in (6, 7):
        canvas.rect(inset, inset, MAP_W - inset, inset + 1, FRAME)
        canvas.rect(inset, MAP_H - inset - 1, MAP_W - inset, MAP_H - inset, FRAME)
        canvas.rect(inset, inset, inset + 1, MAP_H - inset, FRAME)
        canvas.rect(MAP_W - inset - 1, inset, MAP_W - inset, MAP_H - inset, FRAME)

    # Corridors first, so the rooms sit on top of them.
    def band(a, b, width, colour):
        (ax, ay), (bx, by) = a, b
        half = width // 2
        canvas.rect(min(ax, bx) - half, min(ay, by) - half, max(ax, bx) + half, max(ay, by) + half,
                    colour)

    for edge_pass in (True, False):
        width, colour = (34, CORRIDOR_EDGE) if edge_pass else (26, CORRIDOR)
        for a, b, horizontal_first in CORRIDORS:
            (ax, ay), (bx, by) = rooms[a][1], rooms[b][1]
            corner = (bx, ay) if horizontal_first else (ax, by)
            band((ax, ay), corner, width, colour)
            band(corner, (bx, by), width, colour)

    # The Orange Tower: one shaft behind its three floors.
    canvas.rounded_rect(1420, 400, 140, 620, 10, (62, 44, 34))
    canvas.rounded_rect(1420, 400, 140, 620, 10, (150, 102, 62), stroke=3)

    for name, (wing, (cx, cy), (w, h)) in rooms.items():
        fill, outline = WINGS[wing]
        canvas.rounded_rect(cx, cy, w, h, 14, fill)
        canvas.rounded_rect(cx, cy, w - 16, h - 16, 8, tuple(min(255, c + 8) for c in fill))
        canvas.rounded_rect(cx, cy, w, h, 14, outline, stroke=3)

    # Roof tiles, and the four hunt colours (muted) in the Color Hunt.
    _, (cx, cy), (w, h) = rooms["Roof"]
    for y in range(cy - h // 2 + 22, cy + h // 2 - 12, 14):
        canvas.rect(cx - w // 2 + 16, y, cx + w // 2 - 16, y + 2, (132, 92, 58))
    _, (cx, cy), (w, h) = rooms["Color Hunt"]
    hunt_colours = [(176, 84, 84), (84, 116, 176), (190, 170, 84), (84, 160, 104)]
    for k, colour in enumerate(hunt_colours):
        x, y = cx - w // 2 + 18 + (k % 2) * 16, cy - h // 2 + 16 + (k // 2) * 16
        canvas.rounded_rect(x + 6, y + 6, 12, 12, 3, colour)

    for room, side in PAINTINGS:
        _, (cx, cy), (w, h) = rooms[room]
        px, py = (cx - w // 2 + 18, cy) if side == "left" else (cx - w // 4, cy - h // 2 + 16)
        pw, ph = (12, 30) if side == "left" else (30, 14)
        canvas.rect(px - pw // 2 - 3, py - ph // 2 - 3, px + pw // 2 + 3, py + ph // 2 + 3,
                    PAINTING_FRAME)
        canvas.rect(px - pw // 2, py - ph // 2, px + pw // 2, py + ph // 2, PAINTING_CANVAS)

    # Sunwarp pads sit in a lower corner of their room; the number of small dots
    # around a pad is its dot count, and an exit pad has the smaller core.
    for dots, room, end, corner in SUNWARPS:
        _, (cx, cy), (w, h) = rooms[room]
        sx = cx + w // 2 - 30 if corner == "right" else cx - w // 2 + 30
        sy = cy + h // 2 - 30
        canvas.disc(sx, sy, 13, SUNWARP)
        canvas.disc(sx, sy, 7 if end == "enter" else 4, SUNWARP_CORE)
        for k in range(dots):
            angle = -math.pi / 2 + 2 * math.pi * k / 6
            canvas.disc(sx + 20 * math.cos(angle), sy + 20 * math.sin(angle), 2.6, SUNWARP)

    return canvas


def draw_icon(ticked):
    canvas = Canvas(64, 64, 4, (0, 0, 0, 0))
    canvas.rounded_rect(32, 32, 50, 50, 9, (226, 232, 242), stroke=5)
    if ticked:
        canvas.polyline([(18, 33), (28, 44), (47, 20)], 7, (150, 232, 166))
    return canvas


def check_map(canvas):
    for i in range(0, len(canvas.pixels), 3):
        colour = tuple(canvas.pixels[i:i + 3])
        if colour in FORBIDDEN:
            raise SystemExit(f"map pixel {i // 3} has the reserved colour {colour}")
    half = MARKER // 2
    for name, _, (x, y), _ in ROOMS:
        if not (half <= x <= MAP_W - half and half <= y <= MAP_H - half):
            raise SystemExit(f"marker of {name} leaves the image")
    for a, (name_a, _, (xa, ya), _) in enumerate(ROOMS):
        for name_b, _, (xb, yb), _ in ROOMS[a + 1:]:
            if abs(xa - xb) < MARKER and abs(ya - yb) < MARKER:
                raise SystemExit(f"markers of {name_a} and {name_b} overlap")


def areas_yaml():
    lines = [
        "---",
        "# Map areas of the sample world: written by tests/support/make-sample-images.py together",
        f"# with lingo_map.png ({MAP_W}x{MAP_H}); edit the script, not this file.",
        "# `map` is the centre of the area's 74x74 marker, in pixels of the map image;",
        "# `fold_into` puts a small room's locations into a neighbouring area.",
        "",
    ]
    for name, _, (x, y), _ in ROOMS:
        lines += [f"{name}:", f"  map: [{x}, {y}]"]
    for name, _, _, _, target in FOLDED:
        lines += [f"{name}:", f"  fold_into: {target}"]
    return "\n".join(lines) + "\n"


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    if len(sys.argv) > 1:
        world_dir = icon_dir = sys.argv[1]
    else:
        world_dir = os.path.join(root, "tests", "support", "sample_world")
        icon_dir = os.path.join(root, "assets")
    world_map = draw_map()
    check_map(world_map)
    outputs = [
        (world_dir, "lingo_map.png", world_map.png()),
        (world_dir, "areas.yaml", areas_yaml().encode()),
        (icon_dir, "checked.png", draw_icon(True).png()),
        (icon_dir, "unchecked.png", draw_icon(False).png()),
    ]
    for directory, name, data in outputs:
        os.makedirs(directory, exist_ok=True)
        with open(os.path.join(directory, name), "wb") as out:
            out.write(data)
        print(f"wrote {os.path.join(directory, name)} ({len(data)} bytes)")


if __name__ == "__main__":
    main()
