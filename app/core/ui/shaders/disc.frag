#version 440
// A filled circle: the colour over the part of each pixel that the circle
// covers, judged from the distance of its centre.

layout(location = 0) in vec2 position;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 color;    // premultiplied
    vec2 centre;
    float radius;
};

void main() {
    float cover = clamp(radius - length(position - centre) + 0.5, 0.0, 1.0);
    fragColor = color * (cover * qt_Opacity);
}
