#version 440
// The glass panel in one pass: the blurred, downsampled backdrop scaled up
// to the panel, the tint and the border, then the highlight, all cut to
// the rounded shape with anti-aliased edges. Drawing them in one pass
// instead of three layers keeps each pixel of the panel to one write, which
// matters on a software rasteriser. The texture holds the panel plus a
// margin on every side that lies inside the backdrop, so the blur near the
// edge saw what lies beyond it.

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 panelSize;     // the panel in logical pixels
    vec2 origin;        // the panel's top-left corner in the texture, 0..1
    vec2 span;          // the panel's size in the texture, 0..1
    float radius;       // corner radius in logical pixels
    vec4 fillColor;     // premultiplied
    vec4 borderColor;   // premultiplied
    float borderWidth;  // logical pixels, drawn inside the edge
    float hole;         // radius of the covered circle at the centre, or 0
};

layout(binding = 1) uniform sampler2D source;

// Signed distance to a rounded box of this half size and corner radius.
float roundedBoxDistance(vec2 p, vec2 half_, float r) {
    r = min(r, min(half_.x, half_.y));
    vec2 q = abs(p) - (half_ - vec2(r));
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}

// A premultiplied gradient of three stops at 0, middle and 1.
vec4 threeStops(float t, vec4 a, float middle, vec4 b, vec4 c) {
    t = clamp(t, 0.0, 1.0);
    return t < middle ? mix(a, b, t / middle) : mix(b, c, (t - middle) / (1.0 - middle));
}

void main() {
    vec2 p = qt_TexCoord0 * panelSize;
    vec2 half_ = panelSize * 0.5;
    // Something opaque lies over the middle. The geometry leaves the hole
    // out, but for the cells along its edge.
    if (length(p - half_) < hole)
        discard;
    float d = roundedBoxDistance(p - half_, half_, radius);
    float cover = clamp(0.5 - d, 0.0, 1.0);
    // The tint fills the inside of the border; the border takes the band.
    float inner = clamp(0.5 - (d + borderWidth), 0.0, 1.0);
    vec4 colour = texture(source, origin + qt_TexCoord0 * span) * cover;
    vec4 box = fillColor * inner + borderColor * (cover - inner);
    colour = box + colour * (1.0 - box.a);

    // The highlight: a diagonal linear gradient, with a radial one near the
    // top-left corner over it.
    float along = dot(p, panelSize) / dot(panelSize, panelSize);
    vec4 light = threeStops(along, vec4(0.1), 0.42, vec4(0.015), vec4(0.0, 0.0, 0.0, 0.018));
    vec2 centre = vec2(0.1, 0.14) * panelSize;
    float reach = 1.12 * min(panelSize.x, panelSize.y);
    vec4 spot = threeStops(length(p - centre) / reach, vec4(0.08), 0.36, vec4(0.006), vec4(0.0));
    light = spot + light * (1.0 - spot.a);
    light *= cover;
    colour = light + colour * (1.0 - light.a);
    fragColor = colour * qt_Opacity;
}
