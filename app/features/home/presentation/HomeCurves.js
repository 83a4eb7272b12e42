.pragma library

// The curves the home screen's drawn values follow, as functions of t in
// 0..1 (the animations themselves use Qt's easing types).

// A CSS-style cubic Bézier from (0, 0) to (1, 1) through (x1, y1), (x2, y2).
function bezier(x1, y1, x2, y2, t) {
    if (t <= 0)
        return 0;
    if (t >= 1)
        return 1;
    const ax = 3 * x1 - 3 * x2 + 1, bx = 3 * x2 - 6 * x1, cx = 3 * x1;
    const ay = 3 * y1 - 3 * y2 + 1, by = 3 * y2 - 6 * y1, cy = 3 * y1;
    let s = t;
    for (let i = 0; i < 8; ++i) {
        const x = ((ax * s + bx) * s + cx) * s - t;
        const dx = (3 * ax * s + 2 * bx) * s + cx;
        if (Math.abs(x) < 1e-6 || dx === 0)
            break;
        s = Math.min(1, Math.max(0, s - x / dx));
    }
    return ((ay * s + by) * s + cy) * s;
}

function easeIn(t) {
    return bezier(0.42, 0, 1, 1, t);
}

function easeInOut(t) {
    return bezier(0.42, 0, 0.58, 1, t);
}

function easeInOutCubic(t) {
    return bezier(0.645, 0.045, 0.355, 1, t);
}

function clamp(v, lo, hi) {
    return Math.min(hi, Math.max(lo, v));
}

function lerp(a, b, t) {
    return a + (b - a) * t;
}

// Each of the four channels on its own, as the palette's values are given.
function lerpColor(a, b, t) {
    return Qt.rgba(lerp(a.r, b.r, t), lerp(a.g, b.g, t), lerp(a.b, b.b, t), lerp(a.a, b.a, t));
}
