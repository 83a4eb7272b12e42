#version 440
// The last pass of the glass panel's backdrop blur: the vertical Gaussian
// over the horizontally blurred, downsampled backdrop, cut to the panel's
// rounded shape with an anti-aliased edge. The backdrop texture holds the
// panel plus a margin on every side that lies inside the backdrop, so the
// blur near the edge sees what lies beyond it.

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 panelSize;   // the panel in logical pixels
    vec2 origin;      // the panel's top-left corner in the texture, 0..1
    vec2 span;        // the panel's size in the texture, 0..1
    vec2 texelSize;   // 1 / the texture's size in texels
    float sigma;      // in texels
    float radius;     // corner radius in logical pixels
};
layout(binding = 1) uniform sampler2D source;

const int kRadius = 32;

float roundedBoxCover(vec2 p) {
    vec2 half_ = panelSize * 0.5;
    float r = min(radius, min(half_.x, half_.y));
    vec2 q = abs(p - half_) - (half_ - vec2(r));
    float distance = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
    return clamp(0.5 - distance, 0.0, 1.0);
}

void main() {
    vec2 uv = origin + qt_TexCoord0 * span;
    vec4 sum = vec4(0.0);
    float total = 0.0;
    float reach = min(float(kRadius), ceil(3.0 * max(sigma, 0.01)));
    for (int i = -kRadius; i <= kRadius; ++i) {
        float x = float(i);
        if (abs(x) > reach)
            continue;
        float weight = sigma > 0.0 ? exp(-x * x / (2.0 * sigma * sigma)) : (i == 0 ? 1.0 : 0.0);
        sum += texture(source, uv + vec2(0.0, x * texelSize.y)) * weight;
        total += weight;
    }
    fragColor = sum / total * roundedBoxCover(qt_TexCoord0 * panelSize) * qt_Opacity;
}
