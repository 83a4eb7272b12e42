#version 440
// The atlas is premultiplied, so scaling the whole texel by the opacity is
// the modulate blend of a white tint at that alpha.

layout(location = 0) in vec2 vTexCoord;
layout(location = 1) in float vOpacity;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
};
layout(binding = 1) uniform sampler2D atlas;

void main() {
    fragColor = texture(atlas, vTexCoord) * vOpacity;
}
