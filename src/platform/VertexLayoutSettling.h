// Settling the OpenGL driver's layout of glBegin/glEnd vertices before the view's first frame.
#pragma once

class QOpenGLContext;

namespace platform {

// Mesa lays the vertices of glBegin/glEnd out one way for the first four draws of a context and
// another way from the fifth on, and compiles each vertex program again for the second layout
// (its "dynamic" vertex arrays): the view's first frame, of five draws, compiled one of its two
// vertex programs twice and its second frame the other, about 12 ms each with an empty shader
// cache, before the first frame was shown. Five draws that the driver discards unseen (their
// rendering conditional on an occlusion query that counted nothing, checked before any shader is
// prepared) use those first draws up, so that every draw of the view meets the lasting layout.
// Measured on llvmpipe of Mesa 22.3, where the workaround table (settle-vertex-layout) uses it;
// only with conditional rendering (OpenGL 3.0 or GL_NV_conditional_render); the context must be
// current. Leaves no state or object behind (an error of the driver's is
// left for the caller to clear).
void settleVertexLayout(QOpenGLContext* context);

}  // namespace platform
