#version 440
// The glass panel's last pass: positions in the panel's box and their
// place in it, 0..1, for glass_backdrop.frag.

layout(location = 0) in vec4 qt_VertexPosition;
layout(location = 1) in vec2 qt_VertexTexCoord;

layout(location = 0) out vec2 qt_TexCoord0;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 panelSize;
    vec2 origin;
    vec2 span;
    float radius;
    vec4 fillColor;
    vec4 borderColor;
    float borderWidth;
    float hole;
};

void main() {
    qt_TexCoord0 = qt_VertexTexCoord;
    gl_Position = qt_Matrix * qt_VertexPosition;
}
