#!/usr/bin/env python3
"""The scaled renderer scenes, and any scene as a triangle file.

  make_scenes.py scenes [DIR]        writes stress4.txt, stress16.txt,
                                     stress35.txt and world30k.txt into DIR
                                     (default: beside this script)
  make_scenes.py tri SCENE.txt OUT   writes the scene's triangles (format
                                     below), for a rasteriser measured beside
                                     the renderer on the same geometry

`stressK` is the stress scene with K times its boxes: the same 70 x 70 ground
grid and K x 850 boxes on it, spread over the same part of the view (depth 4
to 150 m), so the view holds K times the boxes. With K = 1 the script writes
the stress scene itself, line for line. `world30k` is a world of 30,000 boxes
all around the eye (uniform over the ground from 4 to 150 m away, so about a
fifth of them lie in the view) on the stress scene's ground. Every scene lists
its lines in drawing order, far to near (seed 1, deterministic).

Triangle file (little-endian): u32 count, then per triangle nine f32 (three
vertices x, y, z, counter-clockwise seen from the front) and four u8 (r, g, b,
0). A box gives 12 triangles, each face shaded by a fixed factor of its colour
(+x 0.8, -x 0.6, +y 1.0, -y 0.4, +z 0.9, -z 0.7); a quad the triangles a-b-c
and a-c-d.
"""
import math
import os
import random
import struct
import sys

TAN_HALF_FOVY = math.tan(math.radians(30.0))
GROUND_Y = -1.6
CLEAR = (51, 76, 128)  # the rasteriser's clear colour, which no face may take
HEADER = ("# {name}: {tris} triangles; camera: eye at origin looking down -Z, +Y up, vertical FOV 60 deg, 640x480\n"
          "# units: metres; box = centre, half sizes, yaw about +Y (radians), rgb; "
          "quad = 4 vertices (ccw from front; two triangles a-b-c, a-c-d), rgb\n"
          "# lines are in drawing order, far to near\n")


def ground_quads(rng, cells=70, x0=-70.0, x1=70.0, z0=-2.0, z1=-160.0):
    """cells x cells grid on y = GROUND_Y, facing +Y, as quad lines."""
    quads = []
    dx, dz = (x1 - x0) / cells, (z1 - z0) / cells
    for i in range(cells):
        for j in range(cells):
            xa, xb = x0 + i * dx, x0 + (i + 1) * dx
            za, zb = z0 + j * dz, z0 + (j + 1) * dz
            g = 90 + ((i + j) % 2) * 30 + rng.randrange(0, 20)
            quads.append(((xa, GROUND_Y, za), (xb, GROUND_Y, za), (xb, GROUND_Y, zb), (xa, GROUND_Y, zb), (60, g, 50)))
    return quads


def box_in_view(rng, znear, zfar, size):
    """One box standing on the ground inside the view: (distance, box line)."""
    z = -rng.uniform(znear, zfar)
    half_w = 1.333 * TAN_HALF_FOVY * -z  # view half-width at 4:3
    hx, hz = rng.uniform(*size), rng.uniform(*size)
    hy = rng.uniform(size[0], 1.6 * size[1])
    x = rng.uniform(-0.9 * half_w, 0.9 * half_w)
    rgb = (rng.randrange(40, 256), rng.randrange(40, 256), rng.randrange(40, 256))
    return z, (x, GROUND_Y + hy, z, hx, hy, hz, rng.uniform(0, math.pi), rgb)


def box_around(rng, rmin, rmax, size):
    """One box standing on the ground anywhere from rmin to rmax around the eye."""
    r = math.sqrt(rng.uniform(rmin * rmin, rmax * rmax))
    a = rng.uniform(0, 2 * math.pi)
    x, z = r * math.sin(a), -r * math.cos(a)
    hx, hz = rng.uniform(*size), rng.uniform(*size)
    hy = rng.uniform(size[0], 1.6 * size[1])
    rgb = (rng.randrange(40, 256), rng.randrange(40, 256), rng.randrange(40, 256))
    return -r, (x, GROUND_Y + hy, z, hx, hy, hz, rng.uniform(0, math.pi), rgb)


def scene_stress(k):
    rng = random.Random(1)
    quads = ground_quads(rng)
    boxes = [box_in_view(rng, 4.0, 150.0, (0.2, 0.8)) for _ in range(850 * k)]
    return quads, [b for _, b in sorted(boxes, key=lambda g: g[0])]


def scene_world(count):
    rng = random.Random(1)
    quads = ground_quads(rng)
    boxes = [box_around(rng, 4.0, 150.0, (0.2, 0.8)) for _ in range(count)]
    return quads, [b for _, b in sorted(boxes, key=lambda g: g[0])]


def write_scene(path, name, quads, boxes):
    with open(path, "w") as f:
        f.write(HEADER.format(name=name, tris=2 * len(quads) + 12 * len(boxes)))
        for *corners, rgb in quads:
            f.write("quad " + " ".join("%f %f %f" % c for c in corners) + " %d %d %d\n" % rgb)
        for *numbers, rgb in boxes:
            f.write("box " + " ".join("%f" % v for v in numbers) + " %d %d %d\n" % rgb)


def shade(rgb, f):
    c = tuple(max(0, min(255, int(v * f))) for v in rgb)
    return (c[0], c[1], c[2] ^ 1) if c == CLEAR else c


def box_triangles(cx, cy, cz, hx, hy, hz, yaw, rgb):
    cs, sn = math.cos(yaw), math.sin(yaw)

    def p(i, j, k):
        x, z = i * hx, k * hz
        return (cx + x * cs + z * sn, cy + j * hy, cz - x * sn + z * cs)

    faces = [([(1, -1, -1), (1, 1, -1), (1, 1, 1), (1, -1, 1)], 0.80),
             ([(-1, -1, 1), (-1, 1, 1), (-1, 1, -1), (-1, -1, -1)], 0.60),
             ([(-1, 1, -1), (-1, 1, 1), (1, 1, 1), (1, 1, -1)], 1.00),
             ([(-1, -1, 1), (-1, -1, -1), (1, -1, -1), (1, -1, 1)], 0.40),
             ([(-1, -1, 1), (1, -1, 1), (1, 1, 1), (-1, 1, 1)], 0.90),
             ([(1, -1, -1), (-1, -1, -1), (-1, 1, -1), (1, 1, -1)], 0.70)]
    tris = []
    for corners, f in faces:
        a, b, c, d = (p(*q) for q in corners)
        col = shade(rgb, f)
        tris += [(a, b, c, col), (a, c, d, col)]
    return tris


def scene_triangles(path):
    tris = []
    with open(path) as f:
        for line in f:
            w = line.split()
            if not w or w[0].startswith("#"):
                continue
            if w[0] == "box":
                v = [float(t) for t in w[1:8]]
                tris += box_triangles(*v, tuple(int(t) for t in w[8:11]))
            elif w[0] == "quad":
                v = [float(t) for t in w[1:13]]
                a, b, c, d = (tuple(v[3 * i:3 * i + 3]) for i in range(4))
                rgb = shade(tuple(int(t) for t in w[13:16]), 1.0)
                tris += [(a, b, c, rgb), (a, c, d, rgb)]
    return tris


def write_triangles(path, tris):
    with open(path, "wb") as f:
        f.write(struct.pack("<I", len(tris)))
        for a, b, c, (r, g, bl) in tris:
            f.write(struct.pack("<9f4B", *a, *b, *c, r, g, bl, 0))


def main(argv):
    if len(argv) >= 2 and argv[1] == "scenes":
        out = argv[2] if len(argv) > 2 else os.path.dirname(os.path.abspath(__file__))
        os.makedirs(out, exist_ok=True)
        for k in (4, 16, 35):
            write_scene(os.path.join(out, "stress%d.txt" % k), "stress%d" % k, *scene_stress(k))
        write_scene(os.path.join(out, "world30k.txt"), "world30k", *scene_world(30000))
        return 0
    if len(argv) == 4 and argv[1] == "tri":
        write_triangles(argv[3], scene_triangles(argv[2]))
        return 0
    if len(argv) == 4 and argv[1] == "stress":  # the stress scene at any scale, for checking the generator
        write_scene(argv[3], "stress" if argv[2] == "1" else "stress" + argv[2], *scene_stress(int(argv[2])))
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
