// The preview's matrix functions against hand-computed matrices, and the view control's mouse
// tools.
#include "skarp/d3dxMath.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace skarp;

namespace {

void expectNear(const D3DXMATRIX& got, const std::array<std::array<float, 4>, 4>& want) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(got.m[i][j], want[i][j], 1e-5) << i << "," << j;
}

} // namespace

TEST(D3dxMath, StartCameraAndProjection) {
    XDXViewState s;
    // Eye (0, 500, -1) looking along +Z: axes unchanged, the eye moved to the origin.
    expectNear(s.view, {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, -500, 1, 1}}});
    // Field of view pi/4, aspect 4/3: yScale = cot(pi/8) = 2.4142136, xScale = yScale * 3/4.
    expectNear(D3DXMatrixPerspectiveFovLH(float(M_PI / 4), 4.0f / 3, 100, 20000),
               {{{1.8106602f, 0, 0, 0},
                 {0, 2.4142136f, 0, 0},
                 {0, 0, 20000.0f / 19900, 1},
                 {0, 0, -100 * 20000.0f / 19900, 0}}});
    s.setProjection(800, 600);
    EXPECT_NEAR(s.projection.m[0][0], 1.8106602f, 1e-5) << "aspect is width / height";
}

TEST(D3dxMath, RotationOrderIsZThenYThenX) {
    XDXViewState s;
    s.WorldRotate(float(M_PI / 2), float(M_PI / 2), 0);
    // Row vector (1, 0, 0): Ry(90°) takes it to (0, 0, -1), Rx(90°) then to (0, 1, 0).
    const auto& m = s.world.m;
    EXPECT_NEAR(m[0][0], 0, 1e-6);
    EXPECT_NEAR(m[0][1], 1, 1e-6);
    EXPECT_NEAR(m[0][2], 0, 1e-6);
    // A translation follows what came before: world = world x T.
    s.resetWorld();
    s.WorldRotate(0, float(M_PI / 2), 0);
    s.WorldTranslate(10, 0, 0);
    EXPECT_NEAR(s.world.m[3][0], 10, 1e-6);
    EXPECT_NEAR(s.world.m[2][0], 1, 1e-6); // (0, 0, 1) turned onto +X
}

TEST(D3dxMath, MouseToolsInObjectAndCameraView) {
    XDXViewState s;
    s.mouseDown(1, 0, 5000, 3000);
    s.mouseMove(4000, 3000); // 1000 twips to the left
    // One radian about Y (cos 1 = 0.5403023, sin 1 = 0.8414710), sine below the diagonal in row 3.
    expectNear(s.world, {{{0.5403023f, 0, -0.8414710f, 0},
                          {0, 1, 0, 0},
                          {0.8414710f, 0, 0.5403023f, 0},
                          {0, 0, 0, 1}}});
    s.mouseUp();

    XDXViewState camera;
    camera.viewMode = 1;
    camera.tool = XDXViewState::kZoom;
    const D3DXMATRIX before = camera.view;
    camera.mouseDown(1, 0, 0, 1000);
    camera.mouseMove(0, 700); // 300 twips up
    EXPECT_NEAR(camera.view.m[3][2], before.m[3][2] + 300, 1e-4);

    const struct {
        const char* name;
        int button, shift, mode;
    } still[] = {{"shift held", 1, 1, 0}, {"right button", 2, 0, 0}, {"mode 2", 1, 0, 2}};
    for (const auto& c : still) {
        SCOPED_TRACE(c.name);
        XDXViewState v;
        v.viewMode = c.mode;
        v.mouseDown(c.button, c.shift, 0, 0);
        v.mouseMove(-3000, -3000);
        EXPECT_EQ(v.world, D3DXMatrixIdentity());
        EXPECT_EQ(v.view, XDXViewState().view);
    }
}
