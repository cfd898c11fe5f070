// The matrix functions of the preview, in Direct3D's convention: row vectors multiplied from
// the left, a left-handed space, 32-bit floats. And the view control's state without its window:
// world, view and projection matrices, the tool, the view mode and the mouse drag.
#pragma once

#include <array>
#include <cstdint>

namespace skarp {

/// A 4 x 4 matrix, m[row][column]; a point p becomes p × M.
struct D3DXMATRIX {
    std::array<std::array<float, 4>, 4> m{};
    bool operator==(const D3DXMATRIX&) const = default;
};

struct D3DXVECTOR3 {
    float x = 0, y = 0, z = 0;
};

D3DXMATRIX D3DXMatrixIdentity();
/// a × b: a's transformation first, then b's.
D3DXMATRIX D3DXMatrixMultiply(const D3DXMATRIX& a, const D3DXMATRIX& b);
D3DXMATRIX D3DXMatrixTranslation(float x, float y, float z);
/// Rotations by an angle in radians, clockwise looking along the axis towards the origin.
D3DXMATRIX D3DXMatrixRotationX(float angle);
D3DXMATRIX D3DXMatrixRotationY(float angle);
D3DXMATRIX D3DXMatrixRotationZ(float angle);
/// A left-handed camera at eye looking at at, with up as the upward direction.
D3DXMATRIX D3DXMatrixLookAtLH(const D3DXVECTOR3& eye, const D3DXVECTOR3& at, const D3DXVECTOR3& up);
/// A left-handed perspective: vertical field of view (radians), aspect width / height, near
/// and far planes.
D3DXMATRIX D3DXMatrixPerspectiveFovLH(float fovy, float aspect, float zn, float zf);

/// The view control's state: matrices, tool and mouse drag. Positions are in twips.
class XDXViewState {
public:
    enum Tool : std::int32_t { kRotate = 1, kRotateV = 2, kZoom = 3, kPan = 4 };

    XDXViewState();

    /// The start camera: 500 units up, looking horizontally along +Z.
    void ResetViewMatrix();
    /// matrix = matrix × Rz(z) × Ry(y) × Rx(x).
    void WorldRotate(float x, float y, float z);
    void ViewRotate(float x, float y, float z);
    /// matrix = matrix × T(x, y, z).
    void WorldTranslate(float x, float y, float z);
    void ViewTranslate(float x, float y, float z);
    /// The fixed projection for a control of that size (twips or pixels: only the ratio counts).
    void setProjection(double width, double height);
    void resetWorld() { world = D3DXMatrixIdentity(); }

    /// The drawing surface's mouse: the left button (1) without Shift, Ctrl or Alt starts a
    /// drag; a move during a drag applies the tool; any release ends the drag.
    void mouseDown(int button, int shift, float x, float y);
    void mouseMove(float x, float y);
    void mouseUp() { m_dragging = false; }
    bool dragging() const { return m_dragging; }

    D3DXMATRIX view, world, projection;
    std::int32_t tool = kRotate;
    /// 0 object view (tools change the world), 1 camera view (the view); others change nothing.
    std::int32_t viewMode = 0;

private:
    bool m_dragging = false;
    float m_lastX = 0, m_lastY = 0;
};

} // namespace skarp
