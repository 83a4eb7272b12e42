#version 440
// The last pass of the glass panel's backdrop blur: the blurred,
// downsampled backdrop, scaled up to the panel and cut to its rounded shape
// with an anti-aliased edge. The texture holds the panel plus a margin on
// every side that lies inside the backdrop, so the blur near the edge saw
// what lies beyond it. Both blur passes ran at the downsampled size: here
// each pixel takes one filtered sample, which keeps the full-size pass cheap
// on a software rasteriser.

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 panelSize;   // the panel in logical pixels
    vec2 origin;      // the panel's top-left corner in the texture, 0..1
    vec2 span;        // the panel's size in the texture, 0..1
    float radius;     // corner radius in logical pixels
};

layout(binding = 1) uniform sampler2D source;

float roundedBoxCover(vec2 p) {
    vec2 half_ = panelSize * 0.5;
    float r = min(radius, min(half_.x, half_.y));
    vec2 q = abs(p - half_) - (half_ - vec2(r));
    float distance = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
    return clamp(0.5 - distance, 0.0, 1.0);
}

void main() {
    vec2 uv = origin + qt_TexCoord0 * span;
    fragColor = texture(source, uv) * roundedBoxCover(qt_TexCoord0 * panelSize) * qt_Opacity;
}
