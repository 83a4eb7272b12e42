#version 440
// Sprites of a particle layer: each vertex carries its own opacity, so a
// whole layer is one draw.

layout(location = 0) in vec4 qt_Vertex;
layout(location = 1) in vec2 texCoord;
layout(location = 2) in float opacity;

layout(location = 0) out vec2 vTexCoord;
layout(location = 1) out float vOpacity;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
};

void main() {
    vTexCoord = texCoord;
    vOpacity = opacity * qt_Opacity;
    gl_Position = qt_Matrix * qt_Vertex;
}
