/*
 * Builds a vertex array with a static buffer of six vertices and draws it as two triangles, once
 * or instanced; create must precede drawing, and release frees both objects.
 */
#include "gl/ScreenQuad.h"

#include "gl/Bindings.h"

namespace gl {
namespace {

// u, v, x, y, z per vertex; both triangles wound counter-clockwise (GL's front face), so a host's
// front-face setting cannot hide them either.
constexpr GLfloat kVertices[] = {
    0.f, 1.f, -1.f, 1.f,  0.f, 0.f, 0.f, -1.f, -1.f, 0.f, 1.f, 1.f, 1.f, 1.f, 0.f,
    0.f, 0.f, -1.f, -1.f, 0.f, 1.f, 0.f, 1.f,  -1.f, 0.f, 1.f, 1.f, 1.f, 1.f, 0.f,
};
// 20 bytes per vertex: the uv sits at offset 0, the position at offset 8 bytes.
constexpr GLsizei kStride = 5 * sizeof(GLfloat);

}  // namespace

bool ScreenQuad::create() {
    release();
    if (!mVertexArray.create() || !mVertexBuffer.create()) {
        release();
        return false;
    }
    VertexArrayBinding vertexArray(mVertexArray.id());
    GLint previousBuffer = 0;
    // GL_ARRAY_BUFFER is not vertex-array state, so it is saved and rebound by hand after the
    // attribute pointers are recorded.
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previousBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, mVertexBuffer.id());
    glBufferData(GL_ARRAY_BUFFER, sizeof(kVertices), kVertices, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<const void*>(2 * sizeof(GLfloat)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, kStride, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(previousBuffer));
    return true;
}

void ScreenQuad::release() {
    mVertexArray.reset();
    mVertexBuffer.reset();
}

void ScreenQuad::draw() const {
    VertexArrayBinding vertexArray(mVertexArray.id());
    glDrawArrays(GL_TRIANGLES, 0, 6);
}

void ScreenQuad::drawInstances(int count) const {
    // A zero or negative count draws nothing and binds nothing.
    if (count <= 0) return;
    VertexArrayBinding vertexArray(mVertexArray.id());
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, count);
}

}  // namespace gl
