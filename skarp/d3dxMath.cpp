// The preview's matrix functions and the view control's state.
#include "skarp/d3dxMath.h"

#include <cmath>

namespace skarp {

// The matrix's elements start at zero through its m{} initialiser, so only the diagonal needs
// setting.
D3DXMATRIX D3DXMatrixIdentity() {
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        r.m[i][i] = 1;
    return r;
}

// Row i of a times column j of b; with row vectors, p × a × b applies a first.
D3DXMATRIX D3DXMatrixMultiply(const D3DXMATRIX& a, const D3DXMATRIX& b) {
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a.m[i][k] * b.m[k][j];
            r.m[i][j] = sum;
        }
    return r;
}

// The offsets sit in the fourth row because a point is a row vector with w = 1, so p × T adds (x,
// y, z) to it.
D3DXMATRIX D3DXMatrixTranslation(float x, float y, float z) {
    D3DXMATRIX r = D3DXMatrixIdentity();
    r.m[3][0] = x;
    r.m[3][1] = y;
    r.m[3][2] = z;
    return r;
}

namespace {

/// A rotation in the plane of axes a and b: a turns towards b.
D3DXMATRIX rotation(int a, int b, float angle) {
    // For Z (a 0, b 1): the point (1, 0, 0) becomes (cos, sin, 0), so axis a turns towards axis b.
    D3DXMATRIX r = D3DXMatrixIdentity();
    const float c = std::cos(angle), s = std::sin(angle);
    r.m[a][a] = c;
    r.m[a][b] = s;
    r.m[b][a] = -s;
    r.m[b][b] = c;
    return r;
}

} // namespace

// The pairs (1, 2), (2, 0) and (0, 1) follow the cyclic axis order, so all three rotations turn
// the same way round their axes.
D3DXMATRIX D3DXMatrixRotationX(float angle) {
    return rotation(1, 2, angle);
}
D3DXMATRIX D3DXMatrixRotationY(float angle) {
    return rotation(2, 0, angle);
}
D3DXMATRIX D3DXMatrixRotationZ(float angle) {
    return rotation(0, 1, angle);
}

namespace {

// A zero or NaN length returns the vector unchanged instead of dividing by zero; a look-at with
// eye equal to at then gives a degenerate matrix.
D3DXVECTOR3 normalised(const D3DXVECTOR3& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(length > 0))
        return v;
    return {v.x / length, v.y / length, v.z / length};
}

D3DXVECTOR3 cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

} // namespace

// The camera axes form the columns and the last row moves the eye to the origin; for the start
// camera, eye (0, 500, -1) and at (0, 500, 0) give z (0, 0, 1), x (1, 0, 0), y (0, 1, 0) and a
// last row (0, -500, 1, 1).
D3DXMATRIX D3DXMatrixLookAtLH(const D3DXVECTOR3& eye, const D3DXVECTOR3& at,
                              const D3DXVECTOR3& up) {
    const D3DXVECTOR3 z = normalised({at.x - eye.x, at.y - eye.y, at.z - eye.z});
    const D3DXVECTOR3 x = normalised(cross(up, z));
    // No normalising is needed here: z and x are unit length and at right angles when up is not
    // parallel to z.
    const D3DXVECTOR3 y = cross(z, x);
    D3DXMATRIX r;
    r.m = {{{x.x, y.x, z.x, 0},
            {x.y, y.y, z.y, 0},
            {x.z, y.z, z.z, 0},
            {-dot(x, eye), -dot(y, eye), -dot(z, eye), 1}}};
    return r;
}

// m[2][3] = 1 copies view depth into w for the divide; the depth row maps z = zn to 0 and z = zf
// to zf / zf = 1.
D3DXMATRIX D3DXMatrixPerspectiveFovLH(float fovy, float aspect, float zn, float zf) {
    const float yScale = 1.0f / std::tan(fovy / 2);
    const float xScale = yScale / aspect;
    D3DXMATRIX r;
    r.m[0][0] = xScale;
    r.m[1][1] = yScale;
    r.m[2][2] = zf / (zf - zn);
    r.m[2][3] = 1;
    r.m[3][2] = -zn * zf / (zf - zn);
    return r;
}

// World and projection stay identity until a caller rotates or calls setProjection.
XDXViewState::XDXViewState() : world(D3DXMatrixIdentity()), projection(D3DXMatrixIdentity()) {
    ResetViewMatrix();
}

void XDXViewState::ResetViewMatrix() {
    view = D3DXMatrixLookAtLH({0, 500, -1}, {0, 500, 0}, {0, 1, 0});
}

namespace {

// Rotates about Z first, then Y, then X, each applied after what the matrix already holds.
D3DXMATRIX rotated(const D3DXMATRIX& m, float x, float y, float z) {
    return D3DXMatrixMultiply(
        D3DXMatrixMultiply(D3DXMatrixMultiply(m, D3DXMatrixRotationZ(z)), D3DXMatrixRotationY(y)),
        D3DXMatrixRotationX(x));
}

} // namespace

void XDXViewState::WorldRotate(float x, float y, float z) {
    world = rotated(world, x, y, z);
}
void XDXViewState::ViewRotate(float x, float y, float z) {
    view = rotated(view, x, y, z);
}
void XDXViewState::WorldTranslate(float x, float y, float z) {
    world = D3DXMatrixMultiply(world, D3DXMatrixTranslation(x, y, z));
}
void XDXViewState::ViewTranslate(float x, float y, float z) {
    view = D3DXMatrixMultiply(view, D3DXMatrixTranslation(x, y, z));
}

void XDXViewState::setProjection(double width, double height) {
    // The aspect is width / height; height / width would stretch the picture.
    const float aspect = width > 0 && height > 0 ? static_cast<float>(width / height) : 1.0f;
    projection = D3DXMatrixPerspectiveFovLH(static_cast<float>(M_PI / 4), aspect, 100, 20000);
}

void XDXViewState::mouseDown(int button, int shift, float x, float y) {
    // A different button or any modifier is ignored and does not end a drag already in progress.
    if (button != 1 || shift != 0)
        return;
    m_dragging = true;
    m_lastX = x;
    m_lastY = y;
}

void XDXViewState::mouseMove(float x, float y) {
    if (!m_dragging)
        return;
    // For a viewMode other than 0 or 1 nothing changes, but the last position is still tracked
    // below.
    const bool camera = viewMode == 1;
    if (viewMode == 0 || camera) {
        auto rotate = [&](float rx, float ry) {
            camera ? ViewRotate(rx, ry, 0) : WorldRotate(rx, ry, 0);
        };
        auto translate = [&](float tx, float ty, float tz) {
            camera ? ViewTranslate(tx, ty, tz) : WorldTranslate(tx, ty, tz);
        };
        switch (tool) {
        case kRotate:
            // 1000 units of horizontal movement turn one radian about Y.
            rotate(0, (m_lastX - x) / 1000);
            break;
        case kRotateV:
            rotate((m_lastY - y) / 1000, 0);
            break;
        case kZoom:
            // Moving the mouse up by some amount moves the chosen matrix that far along +Z.
            translate(0, 0, m_lastY - y);
            break;
        case kPan:
            // Screen y grows downward, so the y difference is reversed to pan upward when the
            // mouse goes up.
            translate(x - m_lastX, m_lastY - y, 0);
            break;
        default:
            break;
        }
    }
    // Updated on every move, so each move applies only the change since the one before.
    m_lastX = x;
    m_lastY = y;
}

} // namespace skarp
