#pragma once

#include <QColor>
#include <QSGMaterialShader>
#include <cstring>

// Helpers for materials that keep their whole uniform block in a struct
// that starts with the matrix and the opacity (std140: float[16], float).
namespace corvanta {

// The colour premultiplied by its alpha, as the shaders blend.
inline void premultiplied(const QColor& c, float out[4]) {
  const float a = c.alphaF();
  out[0] = c.redF() * a;
  out[1] = c.greenF() * a;
  out[2] = c.blueF() * a;
  out[3] = a;
}

// Writes the whole block. The dirty flags belong to the shader, which
// every material of the type shares, so the matrix and opacity are written
// for each material whether flagged or not.
template <typename Uniforms>
bool writeUniforms(QSGMaterialShader::RenderState& state, Uniforms& u) {
  std::memcpy(u.matrix, state.combinedMatrix().constData(), 64);
  u.opacity = state.opacity();
  std::memcpy(state.uniformData()->data(), &u, sizeof(Uniforms));
  return true;
}

}  // namespace corvanta
