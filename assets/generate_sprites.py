#!/usr/bin/python3
"""Draws the two particle sprites of the season field.

snowflake_codepen.png  64 x 64: a soft white flake. The field draws it white
                       at 10-30 % opacity, rotated, between 1 and ~28 logical
                       pixels wide, so it is a bright core with a long soft
                       edge and a faint six-armed crystal that shows only on
                       the nearest, largest flakes.
petal_codepen.png      96 x 96: a pink cherry-blossom petal, tip (with its
                       notch) up, filling the square; the field stretches it to
                       its own width and height, flips and rotates it, and
                       fades it with a white colour filter.

Both are straight-alpha RGBA whose transparent pixels carry the colour of the
nearest edge, so bilinear filtering and premultiplication add no dark fringe;
the outermost pixels are fully transparent, so a scaled sprite shows no box.
Deterministic: no randomness. Usage: generate_sprites.py
"""

import os

import numpy as np
from PIL import Image, ImageDraw, ImageFilter

OUT = os.path.dirname(os.path.abspath(__file__))


def smoothstep(e0, e1, x):
    t = np.clip((x - e0) / (e1 - e0), 0.0, 1.0)
    return t * t * (3.0 - 2.0 * t)


def snowflake(size=64, ss=8):
    n = size * ss
    c = (n - 1) / 2.0
    yy, xx = np.mgrid[0:n, 0:n].astype(np.float32)
    dx, dy = (xx - c) / n, (yy - c) / n
    r = np.hypot(dx, dy)

    # Six arms with two pairs of side branches each, drawn as lines.
    arms = Image.new("L", (n, n), 0)
    d = ImageDraw.Draw(arms)
    width = int(0.035 * n)
    for k in range(6):
        a = k * np.pi / 3 + np.pi / 6
        ca, sa = np.cos(a), np.sin(a)
        tip = 0.36 * n
        d.line([(c, c), (c + ca * tip, c + sa * tip)], fill=255, width=width)
        for at, length in ((0.45, 0.12), (0.72, 0.08)):
            bx, by = c + ca * tip * at, c + sa * tip * at
            for side in (-1, 1):
                b = a + side * np.pi / 3
                end = (bx + np.cos(b) * length * n, by + np.sin(b) * length * n)
                d.line([(bx, by), end], fill=255, width=int(width * 0.8))
    arms = arms.filter(ImageFilter.GaussianBlur(0.024 * n))
    arm_alpha = np.asarray(arms, np.float32) / 255.0

    glow = np.exp(-((r / 0.17) ** 2))  # soft round body
    core = np.exp(-((r / 0.07) ** 2))
    alpha = np.clip(0.78 * glow + 0.35 * core + 0.32 * arm_alpha * (1 - smoothstep(0.3, 0.45, r)), 0, 1)
    alpha *= 1 - smoothstep(0.40, 0.48, r)  # nothing reaches the border

    a = Image.fromarray((alpha * 255).astype(np.uint8), "L").resize((size, size), Image.LANCZOS)
    a = np.asarray(a, np.float32)
    a[[0, -1], :] = 0
    a[:, [0, -1]] = 0
    rgba = np.zeros((size, size, 4), np.uint8)
    rgba[..., :3] = 255
    rgba[..., 3] = np.clip(np.round(a), 0, 255).astype(np.uint8)
    return Image.fromarray(rgba, "RGBA")


def petal(size=96, ss=8):
    n = size * ss
    # Outline from the base (bottom centre) to the notched tip (top), as the
    # half-width along the height; t = 0 at the base, 1 at the tip.
    t = np.linspace(0.0, 1.0, 400)
    # Narrow claw at the base, widest at about 60 % of the height.
    half = 0.43 * np.sin(np.pi * t**1.5) ** 0.62
    half = np.maximum(half, 0.0)
    top, base = 0.05, 0.95
    ys = base - (base - top) * t
    notch_depth, notch_half = 0.075, 0.06
    left = [(0.5 - h * 0.98, y) for h, y in zip(half, ys)]
    right = [(0.5 + h, y) for h, y in zip(half, ys)]
    # The notch: from the right shoulder down to the centre and up again.
    shoulder = [p for p in right if abs(p[0] - 0.5) >= notch_half or p[1] > top + 0.1]
    left_sh = [p for p in left if abs(p[0] - 0.5) >= notch_half or p[1] > top + 0.1]
    outline = shoulder + [(0.5, top + notch_depth)] + list(reversed(left_sh))
    mask = Image.new("L", (n, n), 0)
    ImageDraw.Draw(mask).polygon([(x * n, y * n) for x, y in outline], fill=255)
    # Round off the corners the notch leaves.
    mask = mask.filter(ImageFilter.GaussianBlur(0.012 * n)).point(lambda v: 255 if v > 127 else 0)
    mask = mask.filter(ImageFilter.GaussianBlur(0.004 * n))

    yy, xx = np.mgrid[0:n, 0:n].astype(np.float32) / n
    # Deeper pink at the base, almost white towards the tip, a light fold down
    # the left half and fine veins fanning from the base.
    v = np.clip((base - yy) / (base - top), 0, 1)
    deep = np.array([0.93, 0.46, 0.62], np.float32)
    mid = np.array([0.99, 0.70, 0.80], np.float32)
    pale = np.array([1.0, 0.90, 0.93], np.float32)
    w1 = smoothstep(0.0, 0.45, v)[..., None]
    w2 = smoothstep(0.45, 1.0, v)[..., None]
    col = deep * (1 - w1) + mid * w1
    col = col * (1 - w2) + pale * w2
    fold = np.exp(-(((xx - 0.40) / 0.09) ** 2)) * smoothstep(0.1, 0.7, v)
    col = col + (0.06 * fold)[..., None]
    ang = np.arctan2(xx - 0.5, base - yy + 0.02)
    veins = (0.5 + 0.5 * np.cos(ang * 26)) ** 10 * smoothstep(0.05, 0.25, v) * (1 - smoothstep(0.55, 0.85, v))
    col = col - (0.035 * veins)[..., None] * np.array([0.2, 1.0, 0.7], np.float32)
    edge_shade = 1 - 0.06 * smoothstep(0.25, 0.45, np.abs(xx - 0.5))
    col = np.clip(col * edge_shade[..., None], 0, 1)

    rgb = Image.fromarray((col * 255).astype(np.uint8), "RGB").resize((size, size), Image.LANCZOS)
    a = mask.resize((size, size), Image.LANCZOS)
    alpha = np.asarray(a, np.float32)
    alpha[[0, -1], :] = 0
    alpha[:, [0, -1]] = 0
    rgb = np.asarray(rgb, np.float32)
    # Carry the petal's colour into the transparent area (edge bleed).
    solid = alpha > 200
    filled = np.where(solid[..., None], rgb, 0)
    weight = solid.astype(np.float32)
    for _ in range(size):
        if weight.min() > 0:
            break
        pad_f = np.pad(filled, ((1, 1), (1, 1), (0, 0)), mode="edge")
        pad_w = np.pad(weight, 1, mode="edge")
        s_f = sum(pad_f[1 + dy : 1 + dy + size, 1 + dx : 1 + dx + size] for dy in (-1, 0, 1) for dx in (-1, 0, 1))
        s_w = sum(pad_w[1 + dy : 1 + dy + size, 1 + dx : 1 + dx + size] for dy in (-1, 0, 1) for dx in (-1, 0, 1))
        grow = (weight == 0) & (s_w > 0)
        filled[grow] = s_f[grow] / s_w[grow][..., None]
        weight[grow] = 1
    out = np.where(solid[..., None], rgb, filled)
    rgba = np.dstack([np.clip(np.round(out), 0, 255), np.clip(np.round(alpha), 0, 255)]).astype(np.uint8)
    return Image.fromarray(rgba, "RGBA")


def main():
    for name, img in (("snowflake_codepen.png", snowflake()), ("petal_codepen.png", petal())):
        img.save(os.path.join(OUT, name), optimize=True)
        print("generate_sprites:", name)


if __name__ == "__main__":
    main()
