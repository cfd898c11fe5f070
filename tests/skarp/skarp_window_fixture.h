// Skarp's window tests: a small model with two textures on disk, and a helper that acts on the
// next modal window once it is up.
#pragma once

#include "skarp/AtlasBitmap.h"
#include "skarp/app/frmMain.h"
#include "skarp/atlas/AtlasEditorWidget.h"
#include "tests/common/test_support.h"
#include "tests/stadium/threeds_builder.h"

#include <QApplication>
#include <QTimer>
#include <functional>

namespace skarptest {

/// Runs fn on the next modal window (polling until one is up).
inline void whenModal(std::function<void(QWidget*)> fn, QWidget* not_ = nullptr) {
    QTimer::singleShot(20, [fn, not_] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == not_ || !modal->isVisible())
            return whenModal(fn, not_);
        fn(modal);
    });
}

/// A model of two materials ("WALL.BMP" found as wall.bmp, "roof.bmp") and two meshes, with
/// its texture folder.
struct SkarpScene {
    testsupport::TempDir dir;
    SkarpScene() {
        using threedstest::chunk;
        const auto material = [](const std::string& name, const std::string& file) {
            return chunk(0xAFFF,
                         chunk(0xA000, name + '\0') + chunk(0xA200, chunk(0xA300, file + '\0')));
        };
        const std::string edit =
            material("Wall", "WALL.BMP") + material("Roof", "roof.bmp") +
            threedstest::meshObject("tri", {{1, 2, 3}, {2, 2, 3}, {1, 3, 3}},
                                    {{0, 0}, {1, 0}, {0, 1}}, {{0, 1, 2}}, "Wall") +
            threedstest::meshObject("quad", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                                    {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{0, 1, 2}, {0, 2, 3}},
                                    "Roof");
        testsupport::writeFile(dir / "model.3ds", threedstest::file3ds(edit));
        bitmap("wall.bmp", 64, 32);
        bitmap("roof.bmp", 32, 32);
    }
    void bitmap(const std::string& name, int w, int h) {
        const auto bytes =
            skarp::buildBmp24(w, h, std::vector<std::uint32_t>(std::size_t(w) * h, 0x00336699));
        testsupport::writeFile(dir / "tex" / name, std::string(bytes.begin(), bytes.end()));
    }
    std::string model() const { return (dir / "model.3ds").string(); }
    std::string textures() const { return (dir / "tex").string(); }
};

/// Shows `w`, loads the scene's model and places its two textures side by side, as a preview
/// wants them; false when the model does not load.
inline bool loadSideBySide(skarp::frmMain& w, const SkarpScene& scene) {
    w.show();
    if (!w.loadModel(scene.model(), scene.textures() + "/"))
        return false;
    auto& editor = w.editorWidget()->editor();
    editor.placeBox(1, {0, 0, 960, 480, true});
    editor.placeBox(2, {960, 0, 480, 480, true});
    return true;
}

} // namespace skarptest
