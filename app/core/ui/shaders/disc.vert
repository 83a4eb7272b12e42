#version 440
// A disc's cells, and their points in the item's box for the edge's
// coverage: the scene graph may move the positions into another item's
// coordinates when it batches nodes, never the second attribute.

layout(location = 0) in vec4 qt_VertexPosition;
layout(location = 1) in vec2 qt_VertexTexCoord;

layout(location = 0) out vec2 position;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 color;    // premultiplied
    vec2 centre;
    float radius;
};

void main() {
    position = qt_VertexTexCoord;
    gl_Position = qt_Matrix * qt_VertexPosition;
}
