// The cube: its corner positions and colours, its faces, and drawing it as coloured quads under
// black edges.
#include "view/BasicOpenGLView.h"

namespace {

// Faces and colours refer to corners by their index here, so reordering rows means changing both
// other tables too.
const GLfloat cube_vertices[8][3] = {
    {1.0f, 1.0f, 1.0f},  {1.0f, -1.0f, 1.0f},  {-1.0f, -1.0f, 1.0f},  {-1.0f, 1.0f, 1.0f},
    {1.0f, 1.0f, -1.0f}, {1.0f, -1.0f, -1.0f}, {-1.0f, -1.0f, -1.0f}, {-1.0f, 1.0f, -1.0f},
};

// Red follows x, green z and blue y: 1 where the corner's coordinate is +1, else 0. Corner 1 at
// (1, -1, 1) is therefore (1, 1, 0).
const GLfloat cube_vertex_colors[8][3] = {
    {1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 1.0f},
    {1.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f},
};

const GLint num_faces = 6;

// Each row runs counter-clockwise seen from outside; prepareOpenGL culls back faces, so a reversed
// row would vanish.
const short cube_faces[6][4] = {
    {3, 2, 1, 0}, {2, 3, 7, 6}, {0, 1, 5, 4}, {3, 0, 4, 7}, {1, 2, 6, 5}, {4, 5, 6, 7},
};

}  // namespace

void drawCube(GLfloat size) {
    glBegin(GL_QUADS);
    for (long f = 0; f < num_faces; f++)
        for (long i = 0; i < 4; i++) {
            const short corner = cube_faces[f][i];
            glColor3f(cube_vertex_colors[corner][0], cube_vertex_colors[corner][1],
                      cube_vertex_colors[corner][2]);
            glVertex3f(cube_vertices[corner][0] * size, cube_vertices[corner][1] * size,
                       cube_vertices[corner][2] * size);
        }
    glEnd();
    // Without this the edges would keep the last corner's colour, the blue of corner 7.
    glColor3f(0.0f, 0.0f, 0.0f);
    for (long f = 0; f < num_faces; f++) {
        // One loop per face: a shared loop would join separate faces with stray lines.
        glBegin(GL_LINE_LOOP);
        for (long i = 0; i < 4; i++) {
            const short corner = cube_faces[f][i];
            glVertex3f(cube_vertices[corner][0] * size, cube_vertices[corner][1] * size,
                       cube_vertices[corner][2] * size);
        }
        glEnd();
    }
}
