#version 440
// One pass of a separable Gaussian blur: run once along x and once along y
// (direction (1, 0), then (0, 1)) for a blur of sigma in both directions.
// The weights are normalised over the taps actually taken, so any sigma up
// to the tap radius keeps the source's brightness. The pass may cover only
// a part of its source, `sourceOrigin` and `sourceSpan` of it (0..1): the
// rows and columns that a later pass or the panel reads.

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 direction;   // (1, 0) or (0, 1)
    vec2 texelSize;   // 1 / the source's size in pixels
    float sigma;      // in pixels
    vec2 sourceOrigin;
    vec2 sourceSpan;
};
layout(binding = 1) uniform sampler2D source;

const int kRadius = 48;

void main() {
    vec2 at = sourceOrigin + qt_TexCoord0 * sourceSpan;
    if (sigma <= 0.0) {
        fragColor = texture(source, at) * qt_Opacity;
        return;
    }
    // Only the taps within 3 sigma: a software rasteriser runs every
    // iteration of a fixed-size loop, taken or not.
    int radius = int(min(float(kRadius), ceil(3.0 * sigma)));
    vec2 texelStep = direction * texelSize;
    // The weights exp(-x^2 / 2 sigma^2) follow from one another by products
    // alone (each ratio is the last one times exp(-1 / sigma^2)), and each
    // pair of neighbouring taps is one filtered fetch between them, at the
    // point that weighs both texels right.
    float ratio = exp(-0.5 / (sigma * sigma));
    float ratioStep = ratio * ratio;
    float weight = 1.0;
    vec4 sum = texture(source, at);
    float total = 1.0;
    for (int i = 1; i <= radius; i += 2) {
        weight *= ratio;
        ratio *= ratioStep;
        float near = weight;
        weight *= ratio;
        ratio *= ratioStep;
        float far = i < radius ? weight : 0.0;
        float pair = near + far;
        vec2 offset = (float(i) + far / pair) * texelStep;
        sum += (texture(source, at + offset) + texture(source, at - offset)) * pair;
        total += 2.0 * pair;
    }
    fragColor = sum / total * qt_Opacity;
}
