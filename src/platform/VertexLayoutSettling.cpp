// Five discarded draws that move Mesa's glBegin/glEnd vertices to their lasting layout.
#include "platform/VertexLayoutSettling.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <QOpenGLContext>

namespace platform {

namespace {

// Draws Mesa lays out the first way; the next is the first in the lasting one.
const int kFirstLayoutDraws = 5;

}  // namespace

void settleVertexLayout(QOpenGLContext* context) {
    if (!context) return;
    const bool core = context->format().version() >= qMakePair(3, 0);
    if (!core && !context->hasExtension("GL_NV_conditional_render")) return;
    auto function = [context](const char* name) { return context->getProcAddress(name); };
    auto genQueries = reinterpret_cast<PFNGLGENQUERIESPROC>(function("glGenQueries"));
    auto deleteQueries = reinterpret_cast<PFNGLDELETEQUERIESPROC>(function("glDeleteQueries"));
    auto beginQuery = reinterpret_cast<PFNGLBEGINQUERYPROC>(function("glBeginQuery"));
    auto endQuery = reinterpret_cast<PFNGLENDQUERYPROC>(function("glEndQuery"));
    auto beginConditional = reinterpret_cast<PFNGLBEGINCONDITIONALRENDERPROC>(
        function(core ? "glBeginConditionalRender" : "glBeginConditionalRenderNV"));
    auto endConditional = reinterpret_cast<PFNGLENDCONDITIONALRENDERPROC>(
        function(core ? "glEndConditionalRender" : "glEndConditionalRenderNV"));
    if (!genQueries || !deleteQueries || !beginQuery || !endQuery || !beginConditional ||
        !endConditional)
        return;
    GLuint query = 0;
    genQueries(1, &query);
    beginQuery(GL_SAMPLES_PASSED, query);
    endQuery(GL_SAMPLES_PASSED);
    beginConditional(query, GL_QUERY_WAIT);
    for (int i = 0; i < kFirstLayoutDraws; ++i) {
        glBegin(GL_POINTS);
        glVertex2f(2.0f, 2.0f);  // outside the view, were it ever drawn
        glEnd();
        glFlush();  // each its own draw: consecutive points would be merged into one
    }
    endConditional();
    deleteQueries(1, &query);
}

}  // namespace platform
