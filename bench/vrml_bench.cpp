// Preview files and the preview view: a full refresh of a 200,000-vertex model, then 20 camera
// moves of the Top view by the wheel and 20 mixed ones (drag, keys, wheel), each timed as a user's
// move runs: header rewrite, view file rebuild, reload, first frame.
// Run under a display on one core: taskset -c 0 xvfb-run -a build/bin/vrml_bench [FOLDER]
#include "pitchwright/app/VRMLView.h"
#include "pitchwright/model/VRMLOps.h"
#include "platform/Platform.h"
#include "stadium/OIFOps.h"

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

using namespace pitchwright;
using Clock = std::chrono::steady_clock;

// Processor time of the whole process (every thread), in milliseconds: what a move costs on
// one core, whatever else the machine is doing.
double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// 100 parts of a 40 x 50 grid each: 200,000 vertices, one strip per part.
stadium::OIFFile bigModel() {
    stadium::OIFFile model = stadium::OIFOps::newEmptyOif();
    for (int p = 0; p < 100; ++p) {
        stadium::OIFPart part;
        part.name = "Part " + std::to_string(p);
        part.texture = "tp00";
        constexpr int kW = 40, kH = 50;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                part.vertices.push_back({static_cast<float>(x * 37.5 + (p % 10) * 1500 - 7500),
                                         static_cast<float>((p / 10) * 100.25),
                                         static_cast<float>(y * 29.75 + (p / 10) * 1500 - 7500),
                                         0xFFFFFFFF, x / 39.0f, y / 49.0f});
            }
        }
        for (int y = 0; y + 1 < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                part.indices.push_back(static_cast<std::int16_t>(y * kW + x));
                part.indices.push_back(static_cast<std::int16_t>((y + 1) * kW + x));
            }
            part.indices.push_back(static_cast<std::int16_t>((y + 1) * kW + kW - 1));
            part.indices.push_back(static_cast<std::int16_t>((y + 1) * kW));
        }
        part.vertexCount = static_cast<std::int32_t>(part.vertices.size());
        part.indexCount = static_cast<std::int32_t>(part.indices.size());
        stadium::OIFOps::appendOifPart(part, model);
    }
    return model;
}

class BenchViews final : public VRMLOps::ViewHost {
public:
    explicit BenchViews(VRMLView& top) : m_top(top) {}
    bool partSelected(std::size_t) const override { return true; }
    std::optional<std::string> sceneAddress(std::string_view name) override {
        if (name == "Top")
            return m_top.sceneAddress().toStdString();
        return std::nullopt;
    }
    void setSceneAddress(std::string_view name, const std::string& address) override {
        if (name == "Top")
            m_top.setSceneAddress(QString::fromStdString(address));
    }

private:
    VRMLView& m_top;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const std::filesystem::path home = argc > 1
                                           ? std::filesystem::path(argv[1])
                                           : std::filesystem::temp_directory_path() / "vrml_bench";
    std::filesystem::create_directories(home);
    std::ofstream(home / "config.ini") << "[Pitchwright]\r\nPreviews=1\r\n";
    ::setenv("PITCHWRIGHT_HOME", home.c_str(), 1);

    const stadium::OIFFile model = bigModel();
    VRMLView view;
    view.resize(448, 300);
    view.show();
    QApplication::processEvents();
    BenchViews views(view);
    PreviewViews cameras = loadviewsCameras();

    auto start = Clock::now();
    VRMLOps::refreshPreviews(model, {}, cameras, views, true);
    const double refresh = msSince(start);
    start = Clock::now();
    view.setSceneAddress(QString::fromStdString(VRMLOps::viewFileAddress("Top")));
    view.grabFramebuffer();
    const double firstLoad = msSince(start);

    // One series of 20 moves: `move` changes the camera before each rewrite.
    const auto series = [&](const char* name, auto&& move) {
        std::vector<double> moves, files, frames, cpu;
        int lengthChanges = 0;
        auto headerBytes = std::filesystem::file_size(home / "temp" / "Top.tmp");
        for (int i = 0; i < 20; ++i) {
            start = Clock::now();
            const double cpuStart = cpuMs();
            move(cameras[0], i);
            VRMLOps::rewriteView(model, cameras[0], views);
            files.push_back(msSince(start));
            const auto frame = Clock::now();
            view.grabFramebuffer();
            frames.push_back(msSince(frame));
            moves.push_back(msSince(start));
            cpu.push_back(cpuMs() - cpuStart);
            const auto bytes = std::filesystem::file_size(home / "temp" / "Top.tmp");
            lengthChanges += bytes != headerBytes;
            headerBytes = bytes;
        }
        for (auto* list : {&moves, &files, &frames, &cpu})
            std::sort(list->begin(), list->end());
        const auto median = [](const std::vector<double>& list) { return list[list.size() / 2]; };
        std::printf("%s (header length changed %d times):\n", name, lengthChanges);
        std::printf("  move (rewrite, reload, first frame): median %.1f ms, max %.1f ms\n",
                    median(moves), moves.back());
        std::printf("  rewrite and reload: median %.1f ms, max %.1f ms; first frame: median %.1f "
                    "ms, max %.1f ms\n",
                    median(files), files.back(), median(frames), frames.back());
        std::printf("  processor time (all threads): median %.1f ms, max %.1f ms\n", median(cpu),
                    cpu.back());
    };
    std::printf("full refresh of 200,000 vertices: %.0f ms; first load and frame: %.0f ms\n",
                refresh, firstLoad);
    series("20 wheel moves",
           [](stadium::Viewpoint& camera, int) { VRMLOps::CameraControl::zoom(camera, 1, 250); });
    // A drag from the press point (each move turns by the whole distance again), the arrow keys
    // and the wheel in turn, as a user looks around.
    VRMLOps::CameraControl drag;
    drag.mouseDown(VRMLOps::kLeftButton, 200, 150);
    series("20 mixed moves", [&](stadium::Viewpoint& camera, int i) {
        switch (i % 4) {
        case 0:
        case 1:
            drag.mouseMove(camera, VRMLOps::kLeftButton, 200.0f + 7 * i, 150.0f + 3 * i);
            break;
        case 2:
            VRMLOps::CameraControl::key(camera, 37 + i % 3);
            break;
        default:
            VRMLOps::CameraControl::zoom(camera, i % 8 == 3 ? 1 : -1, 250);
        }
    });
    std::printf("view file: %ju bytes\n", static_cast<std::uintmax_t>(std::filesystem::file_size(
                                              VRMLOps::viewFileAddress("Top"))));
    return view.loaded() ? 0 : 1;
}
