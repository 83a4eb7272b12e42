#!/usr/bin/python3
"""Draws the four full-window background pictures of the app.

All four show one landscape (the same ridges, forests and sky light) in
different seasons and light, so that the cross-fades between them on the home
screen change the mood without moving the horizon:

  preloader_bg     calm dark-green summer night (start-up screen; connected, light theme)
  winter_bg        snowy winter day             (disconnected, light theme)
  winter_dark_bg   snowy winter night           (disconnected, dark theme)
  summer_dark_bg   deep-blue summer night       (connected, dark theme; fireflies fly over it)

White text and the power button sit on them: the sky behind the header and
the logo, and the forest band behind the power button's caption, stay dark
enough for white in every scene.

Each picture is written at 1x (390 x 844) and 2x (name@2x.png, 780 x 1688),
then reduced to a dithered 256-colour palette with pngquant.
Everything is drawn from fixed seeds with numpy's legacy generator, so every
run gives the same pixels. Usage: generate_backgrounds.py [scene ...]
"""

import os
import subprocess
import sys

import numpy as np
from PIL import Image, ImageDraw

W1, H1 = 390, 844  # the window, logical pixels
SS = 2  # supersampling over the 2x picture
W, H = W1 * 2 * SS, H1 * 2 * SS
OUT = os.path.dirname(os.path.abspath(__file__))


def hexrgb(h):
    h = h.lstrip("#")
    return np.array([int(h[i : i + 2], 16) / 255.0 for i in (0, 2, 4)], np.float32)


def smoothstep(e0, e1, x):
    t = np.clip((x - e0) / (e1 - e0), 0.0, 1.0)
    return t * t * (3.0 - 2.0 * t)


def gradient(stops, v):
    """Colour along v (0..1) through (position, colour) stops."""
    pos = np.array([s[0] for s in stops], np.float32)
    cols = np.stack([hexrgb(s[1]) for s in stops])
    out = np.empty(v.shape + (3,), np.float32)
    for c in range(3):
        out[..., c] = np.interp(v, pos, cols[:, c])
    return out


def value_noise_1d(rng, n, octaves, base_cells, persistence=0.5):
    """Fractal 1D noise over n samples, roughly in -1..1."""
    x = np.linspace(0.0, 1.0, n, dtype=np.float64)
    total = np.zeros(n)
    amp, norm, cells = 1.0, 0.0, base_cells
    for _ in range(octaves):
        knots = rng.uniform(-1.0, 1.0, cells + 2)
        t = x * cells
        i = np.floor(t).astype(int)
        f = t - i
        f = f * f * (3 - 2 * f)
        total += amp * (knots[i] * (1 - f) + knots[i + 1] * f)
        norm += amp
        amp *= persistence
        cells *= 2
    return total / norm


def blur_1d(a, radius, axis):
    """Box blur applied three times (close to Gaussian)."""
    if radius < 1:
        return a
    k = 2 * radius + 1
    for _ in range(3):
        pad = [(radius + 1, radius) if ax == axis else (0, 0) for ax in range(a.ndim)]
        c = np.cumsum(np.pad(a, pad, mode="edge"), axis=axis)
        a = (np.take(c, range(k, c.shape[axis]), axis=axis) - np.take(c, range(0, c.shape[axis] - k), axis=axis)) / k
    return a


# Geometry shared by every scene -------------------------------------------

class Layer:
    def __init__(self, ridge, trees, depth):
        self.ridge = ridge  # y of the ground line per column, pixels
        self.trees = trees  # list of polygons (lists of (x, y))
        self.depth = depth  # 0 = farthest
        self.grass = []  # tufts along the ridge, drawn only in summer


def spruce(rng, x, yb, h):
    """A spruce silhouette: a zig-zag of drooping tiers around a trunk."""
    tiers = int(rng.randint(7, 11)) + int(h / H * 45)
    hw = h * rng.uniform(0.17, 0.23)
    top = (x + rng.uniform(-0.01, 0.01) * h, yb - h)
    sides = []
    for side in (-1, 1):
        pts = []
        for i in range(tiers):
            t = (i + 1) / tiers
            yt = yb - h + t * h * 0.93
            width = hw * (0.18 + 0.82 * t ** 0.9) * rng.uniform(0.82, 1.12)
            notch = width * rng.uniform(0.35, 0.55)
            pts.append((x + side * notch, yt - h * 0.055 / (1 + 0.3 * i)))
            pts.append((x + side * width, yt + h * rng.uniform(0.006, 0.02)))
        pts.append((x + side * h * 0.018, yb - h * 0.03))
        pts.append((x + side * h * 0.018, yb + h * 0.02))
        sides.append(pts)
    left, right = sides
    return [top] + left + list(reversed(right))


def build_geometry():
    rng = np.random.RandomState(20240611)
    xs = np.arange(W)
    u = xs / W
    layers = []

    # (base, amplitude, cells, octaves, forest cover, tree height range) per layer, far to near
    specs = [
        (0.505, 0.075, 2, 6, 0.0, None),  # mountain range
        (0.552, 0.030, 4, 5, 0.75, (0.012, 0.020)),
        (0.596, 0.034, 3, 5, 0.82, (0.018, 0.030)),
        (0.652, 0.030, 3, 5, 0.9, (0.028, 0.046)),
        (0.728, 0.036, 2, 4, 0.8, (0.040, 0.068)),
        (0.845, 0.026, 2, 4, 0.0, None),  # foreground slope
    ]
    for depth, (base, amp, cells, octs, cover, th) in enumerate(specs):
        n = value_noise_1d(rng, W, octs, cells, 0.5 if depth else 0.58)
        if depth == 0:
            # Sharper peaks for the far range: fold the noise, and let it rise
            # to the left so the range does not run level across the picture.
            n = 1.0 - 1.6 * np.abs(n - 0.1)
            n = n + 0.35 * np.exp(-(((u - 0.22) / 0.14) ** 2)) + 0.2 * np.exp(-(((u - 0.9) / 0.1) ** 2))
        ridge = (base - amp * n) * H
        if depth == 5:
            ridge = ridge + (0.014 * np.sin(u * np.pi * 1.3 + 0.5)) * H
        trees = []
        if cover > 0:
            # A slow noise opens clearings and varies the height of the canopy.
            canopy = value_noise_1d(rng, W, 3, 5)
            x = -0.03 * W
            while x < 1.03 * W:
                xi = int(np.clip(x, 0, W - 1))
                c = canopy[xi]
                h = (th[0] + (th[1] - th[0]) * rng.rand()) * H * (0.8 + 0.35 * c)
                x += h * rng.uniform(0.12, 0.3)
                if rng.rand() > cover + 0.45 * c:
                    continue
                trees.append(spruce(rng, x, ridge[min(max(int(x), 0), W - 1)] + 0.003 * H + 0.2 * h, h * 1.2))
        layers.append(Layer(ridge, trees, depth))

    # Framing trees on the near slope at both edges, drawn with the last layer.
    frame = []
    for x, h in [(0.035, 0.30), (0.11, 0.21), (-0.01, 0.24), (0.19, 0.13), (0.92, 0.25), (1.0, 0.31), (0.83, 0.14)]:
        xi = int(np.clip(x * W, 0, W - 1))
        frame.append(spruce(rng, x * W, layers[5].ridge[xi] + 0.03 * H, h * H))
    layers[5].trees = frame

    # Grass tufts along the near slope: thin blades leaning a little.
    grass = []
    ridge = layers[5].ridge
    x = 0.0
    while x < W:
        x += rng.uniform(0.002, 0.009) * W
        xi = int(min(x, W - 1))
        for _ in range(int(rng.randint(2, 5))):
            bx = x + rng.uniform(-0.004, 0.004) * W
            h = rng.uniform(0.003, 0.011) * H
            lean = rng.uniform(-0.5, 0.5) * h
            half = rng.uniform(0.0008, 0.0016) * W
            y0 = ridge[xi] + 0.002 * H
            grass.append([(bx - half, y0), (bx + lean, y0 - h), (bx + half, y0)])
    layers[5].grass = grass

    stars = []
    for _ in range(460):
        sx, sy = rng.rand(), rng.rand() ** 1.5 * 0.52
        size = rng.rand() ** 4
        tint = rng.rand()
        stars.append((sx, sy, size, tint))
    return layers, stars


def polygon_mask(polys, ridge=None):
    img = Image.new("L", (W, H), 0)
    d = ImageDraw.Draw(img)
    if ridge is not None:
        pts = [(x, float(ridge[x])) for x in range(0, W, 2)] + [(W - 1, float(ridge[-1])), (W - 1, H), (0, H)]
        d.polygon(pts, fill=255)
    for p in polys:
        d.polygon([(float(a), float(b)) for a, b in p], fill=255)
    return np.asarray(img, np.float32) / 255.0


# Scenes ---------------------------------------------------------------------

SCENES = {
    "preloader_bg": dict(
        sky=[(0.0, "#020D0A"), (0.2, "#05170F"), (0.36, "#0A2720"), (0.48, "#14402F"), (0.56, "#2A6650")],
        light=(0.76, 0.125), moon=True, sun=False, stars=0.8, aurora=("#46E6A8", 0.10),
        glow=("#9FE8C8", 0.09, 0.55),
        layers=["#123529", "#0F2F24", "#0C281F", "#09211A", "#061A14", "#04120E"],
        haze=["#2C6150", "#245646", "#1D4A3B", "#163E31", "#103226", "#0B261D"],
        fog=[0.75, 0.8, 0.8, 0.75, 0.65, 0.45], snow=False, rim=("#8FE3B8", 0.12),
    ),
    "summer_dark_bg": dict(
        sky=[(0.0, "#03061A"), (0.2, "#070E2A"), (0.38, "#0D1A3E"), (0.50, "#1B2B58"), (0.58, "#2C3B68")],
        light=(0.76, 0.125), moon=True, sun=False, stars=1.0, aurora=None,
        glow=("#9DB4FF", 0.10, 0.55),
        layers=["#273A63", "#1B2C50", "#14233F", "#0E1A31", "#091325", "#050B17"],
        haze=["#3A4E7A", "#2D416D", "#23365D", "#1A2B4C", "#13203B", "#0C162B"],
        fog=[0.55, 0.62, 0.68, 0.7, 0.6, 0.5], snow=False, rim=("#A8BCFF", 0.10),
    ),
    "winter_dark_bg": dict(
        sky=[(0.0, "#040A18"), (0.2, "#08132A"), (0.38, "#10223F"), (0.50, "#213A5E"), (0.58, "#34507A")],
        light=(0.76, 0.125), moon=True, sun=False, stars=0.95, aurora=("#5FD6E8", 0.06),
        glow=("#B8CCFF", 0.12, 0.55),
        layers=["#8FA6C8", "#6A84AB", "#54709A", "#3F5A83", "#2C4468", "#3A5478"],
        haze=["#7990B5", "#5F7AA2", "#4A6690", "#385379", "#2A4163", "#22344F"],
        fog=[0.45, 0.5, 0.55, 0.55, 0.5, 0.55], snow=True, rim=("#DCE8FF", 0.22),
        trees=["#3E5275", "#2C3E5E", "#1E2F4C", "#14233C", "#0C182C", "#08111F"],
        snowcap="#C9D8F2",
    ),
    "winter_bg": dict(
        sky=[(0.0, "#2C5B8E"), (0.16, "#3C6C9B"), (0.34, "#6590B9"), (0.47, "#98B6D2"), (0.56, "#C9D8E5")],
        light=(0.76, 0.125), moon=False, sun=True, stars=0.0, aurora=None,
        glow=("#FFF1D2", 0.16, 0.5),
        layers=["#DCE6F1", "#B9CADD", "#98AECA", "#7C95B5", "#6580A3", "#8CA2BF"],
        haze=["#CBD9E8", "#B2C5DA", "#9BB1CC", "#8199BA", "#6F89AC", "#7890B0"],
        fog=[0.35, 0.45, 0.5, 0.5, 0.45, 0.5], snow=True, rim=("#FFFFFF", 0.3),
        trees=["#7189A8", "#4E6887", "#354E6A", "#243B54", "#182B40", "#122233"],
        snowcap="#F2F7FC",
    ),
}


def draw_scene(name, p, layers, stars):
    ys = (np.arange(H, dtype=np.float32) + 0.5) / H
    xs = (np.arange(W, dtype=np.float32) + 0.5) / W
    V = np.broadcast_to(ys[:, None], (H, W))
    U = np.broadcast_to(xs[None, :], (H, W))
    aspect = H / W
    lx, ly = p["light"]
    dist = np.sqrt((U - lx) ** 2 + ((V - ly) * aspect) ** 2)  # in widths

    img = gradient(p["sky"], V)

    # Broad glow of the moon or the sun over the sky.
    gcol, gamt, grad = p["glow"]
    g = np.exp(-((dist / grad) ** 2) * 2.2) * gamt + np.exp(-dist / 0.06) * gamt * 0.9
    img += hexrgb(gcol) * g[..., None]

    if p["aurora"]:
        acol, aamt = p["aurora"]
        rng = np.random.RandomState(77)
        wave = value_noise_1d(rng, W, 4, 3)
        centre = (0.25 + 0.05 * wave - 0.12 * (xs - 0.5))[None, :]
        rays = (0.5 + 0.5 * value_noise_1d(rng, W, 3, 45))[None, :]
        d = V - centre
        # A soft lower hem and curtains of light rising from it.
        up = smoothstep(0.0, 0.06, -d)
        a = np.where(d > 0, np.exp(-((d / 0.045) ** 2)), np.exp(d / 0.09)) * (1 - up + up * (0.25 + 0.75 * rays))
        fade = (smoothstep(0.05, 0.4, xs) * (1 - smoothstep(0.8, 1.0, xs)))[None, :]
        a = a * fade * aamt
        img += hexrgb(acol) * a[..., None]

    # Stars: small Gaussian dots, fewer and fainter towards the horizon.
    if p["stars"] > 0:
        star_layer = np.zeros((H, W), np.float32)
        tint_layer = np.zeros((H, W), np.float32)
        r = 9
        yy, xx = np.mgrid[-r : r + 1, -r : r + 1].astype(np.float32)
        for sx, sy, size, tint in stars:
            px, py = sx * W, sy * H
            if np.hypot(sx - lx, (sy - ly) * aspect) < 0.09:
                continue
            sigma = (0.5 + 1.4 * size) * SS
            bright = (0.25 + 0.75 * size) * p["stars"] * (1 - smoothstep(0.3, 0.52, sy))
            ix, iy = int(px), int(py)
            if ix - r < 0 or iy - r < 0 or ix + r >= W or iy + r >= H:
                continue
            fx, fy = px - ix, py - iy
            k = np.exp(-((xx - fx) ** 2 + (yy - fy) ** 2) / (2 * sigma * sigma))
            if size > 0.7:
                ay, ax = np.abs(yy - fy), np.abs(xx - fx)
                spike = np.exp(-ay / 0.6) * np.exp(-ax / (4 * SS)) + np.exp(-ax / 0.6) * np.exp(-ay / (4 * SS))
                k = k + 0.25 * spike
            star_layer[iy - r : iy + r + 1, ix - r : ix + r + 1] += k * bright
            tint_layer[iy - r : iy + r + 1, ix - r : ix + r + 1] += k * (tint - 0.5)
        sc = np.stack([1.0 - 0.08 * tint_layer, 1.0 - 0.02 * tint_layer, 1.0 + 0.1 * tint_layer], -1)
        img += star_layer[..., None] * sc * 0.9

    # The moon (or the sun's disc) with a soft halo.
    rd = 0.034 if p["moon"] else 0.03
    if p["moon"]:
        rng = np.random.RandomState(5)
        disc = 1 - smoothstep(rd - 0.0015, rd + 0.0015, dist)
        # Faint maria from blurred noise, limb darkening towards the edge.
        dx = (U - lx) / rd
        dy = (V - ly) * aspect / rd
        # Darker seas where a real full moon has them.
        maria = sum(
            a * np.exp(-((dx - mx) ** 2 + (dy - my) ** 2) / (r * r))
            for mx, my, r, a in [
                (-0.3, -0.25, 0.32, 1.0),
                (0.12, -0.4, 0.22, 0.8),
                (0.28, 0.05, 0.28, 0.9),
                (-0.12, 0.32, 0.2, 0.7),
                (-0.45, 0.15, 0.16, 0.6),
            ]
        )
        limb = np.sqrt(np.clip(1 - (dist / rd) ** 2, 0, 1))
        shade = 0.88 + 0.1 * limb - 0.09 * np.clip(maria, 0, 1)
        moon = hexrgb("#F6F1DF")[None, None, :] * shade[..., None]
        img = img * (1 - disc[..., None]) + moon * disc[..., None]
        halo = np.exp(-np.clip(dist - rd, 0, None) / 0.018) * 0.22 + np.exp(-np.clip(dist - rd, 0, None) / 0.07) * 0.07
        img += hexrgb("#FFF6DC") * (halo * (1 - disc))[..., None]
    if p["sun"]:
        core = 1 - smoothstep(rd * 0.55, rd * 1.1, dist)
        bloom = np.exp(-np.clip(dist - rd * 0.6, 0, None) / 0.03) * 0.55 + np.exp(-dist / 0.16) * 0.18
        sun = hexrgb("#FFFBF0")
        img = img * (1 - core[..., None]) + sun * core[..., None]
        img += hexrgb("#FFE9C2") * (bloom * (1 - core))[..., None]

    # Thin mist streaks low in the sky.
    rng = np.random.RandomState(31)
    streak = value_noise_1d(rng, W, 4, 5)
    mist = np.exp(-(((V - 0.47 - 0.012 * streak[None, :]) / 0.018) ** 2)) * (0.5 + 0.5 * streak[None, :])
    img += hexrgb(p["haze"][0]) * (mist * 0.16)[..., None]

    # Ground layers, far to near.
    for layer in layers:
        k = layer.depth
        ridge = layer.ridge
        rows = np.arange(H, dtype=np.float32)[:, None]
        below = np.clip(rows - ridge[None, :], 0, None) / H
        # Fog lies level in the valleys: measure it from a smoothed ridge so
        # that jagged peaks do not streak it column by column.
        level = blur_1d(ridge.astype(np.float32), 30 * SS, 0)
        below_level = np.clip(rows - level[None, :], 0, None) / H
        base = hexrgb(p["layers"][k])
        haze = hexrgb(p["haze"][k])
        band = [0.06, 0.045, 0.05, 0.065, 0.1, 0.14][k]
        f = p["fog"][k] * smoothstep(0.0, band, below_level) * smoothstep(0.0, 0.008, below)
        col = base[None, None, :] * (1 - f[..., None]) + haze[None, None, :] * f[..., None]
        if p["snow"]:
            # Snow slopes facing the light (to the right) are brighter.
            slope = np.gradient(blur_1d(ridge.astype(np.float32), 6 * SS, 0)) / SS
            lit = np.clip(slope * 0.9, -1, 1)[None, :] * np.exp(-below / 0.05)
            col = col + (lit * 0.08)[..., None]
            if k == 0:
                # Faces of the far range: each column takes the slope of the
                # ridge up and to its left, so the line between a lit and a
                # shaded face runs down from every peak at a slant.
                rng = np.random.RandomState(11)
                wobble = value_noise_1d(rng, H, 4, 12)[:, None]
                depth_px = np.clip(rows - ridge[None, :], 0, None)
                src = np.clip(np.arange(W)[None, :] - depth_px * (0.55 + 0.25 * wobble), 0, W - 1).astype(int)
                broad = np.gradient(blur_1d(ridge.astype(np.float32), 14 * SS, 0)) / SS
                face = np.tanh(broad * 4.0)[src]
                face = blur_1d(face, 3 * SS, 1)
                fall = np.exp(-below / 0.07)[..., None]
                lit_col = np.array([1.0, 1.0, 0.9], np.float32) * 0.12
                shade_col = np.array([0.55, 0.42, 0.22], np.float32) * 0.3
                col = col + np.where(face[..., None] > 0, face[..., None] * lit_col, face[..., None] * shade_col) * fall
        # Rim of light along the ridge.
        rcol, ramt = p["rim"]
        rim = np.exp(-below / 0.0025) * ramt * (0.4 + 0.6 * (1 - k / 5))
        col = col + (hexrgb(rcol) - col) * rim[..., None]

        ground = polygon_mask([], ridge)
        img = img * (1 - ground[..., None]) + col * ground[..., None]

        shapes = layer.trees + ([] if p["snow"] else layer.grass)
        if shapes:
            trees = polygon_mask(shapes)
            tbase = hexrgb(p["trees"][k]) if p.get("trees") else base * 0.8
            tcol = tbase[None, None, :] * (1 - f[..., None]) + haze[None, None, :] * f[..., None]
            if p["snow"]:
                # Snow settles on the upper edges of every tier.
                shift = max(SS, int(SS * (0.8 + 0.7 * k)))
                top_edge = np.clip(trees - np.pad(trees, ((shift, 0), (0, 0)))[:H], 0, 1)
                # Patchy, as wind leaves it: a smooth 2D noise thins it out.
                rng = np.random.RandomState(400 + k)
                cell = 6 * SS * (1 + k)
                coarse = Image.fromarray((rng.rand(H // cell + 2, W // cell + 2) * 255).astype(np.uint8))
                patch = coarse.resize((W + 2 * cell, H + 2 * cell), Image.BICUBIC)
                patch = np.asarray(patch, np.float32)[:H, :W] / 255.0
                sc = hexrgb(p["snowcap"])
                amount = top_edge * (0.25 + 0.75 * smoothstep(0.3, 0.7, patch)) * 0.8
                tcol = tcol * (1 - amount[..., None]) + sc * amount[..., None]
            img = img * (1 - trees[..., None]) + tcol * trees[..., None]

    # Foreground sparkle of snow in the winter scenes.
    if p["snow"]:
        rng = np.random.RandomState(901)
        spark = np.zeros((H, W), np.float32)
        ridge = layers[5].ridge
        for _ in range(260):
            x = rng.randint(0, W)
            y = int(ridge[x] + rng.rand() ** 0.7 * (H - ridge[x]))
            if y < H - 1:
                spark[y, x] += rng.uniform(0.3, 1.0)
        spark = blur_1d(blur_1d(spark, SS, 0), SS, 1) * 6
        img += (spark * 0.35)[..., None]

    img = np.clip(img, 0, 1)
    return img


def downsample(img, f):
    h, w, c = img.shape
    return img.reshape(h // f, f, w // f, f, c).mean(axis=(1, 3))


def to_png(img, path):
    # Ordered dither before rounding to 8 bits, so that the long dark gradients
    # do not band; a fixed matrix keeps the file compressible and the bytes stable.
    bayer = np.array([[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]], np.float32) / 16.0 - 0.5
    h, w, _ = img.shape
    d = np.tile(bayer, (h // 4 + 1, w // 4 + 1))[:h, :w]
    q = np.clip(np.floor(img * 255.0 + 0.5 + d[..., None]), 0, 255).astype(np.uint8)
    Image.fromarray(q, "RGB").save(path, optimize=True)
    # A 256-colour palette with dithering holds these soft scenes without
    # visible banding at about a third of the size; pngquant is deterministic.
    quant = ["pngquant", "--quality=90-100", "--speed=1", "--strip", "--force"]
    subprocess.run(quant + ["--output", path, path], check=True)


def main(names):
    layers, stars = build_geometry()
    for name in names:
        big = draw_scene(name, SCENES[name], layers, stars)
        two = downsample(big, SS)
        one = downsample(two, 2)
        to_png(two, os.path.join(OUT, name + "@2x.png"))
        to_png(one, os.path.join(OUT, name + ".png"))
        print("generate_backgrounds:", name)


if __name__ == "__main__":
    main(sys.argv[1:] or list(SCENES))
