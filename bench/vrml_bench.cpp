// Preview files and the preview view: a full refresh of a 200,000-vertex model, then 20 camera
// moves of the Top view (header rewrite, view file rebuild, reload, first frame).
// Run under a display: xvfb-run -a build/bin/vrml_bench [FOLDER]
#include "pitchwright/app/VRMLView.h"
#include "pitchwright/model/OIFOps.h"
#include "pitchwright/model/VRMLOps.h"
#include "platform/Platform.h"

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
OIFFile bigModel() {
    OIFFile model = OIFOps::newEmptyOif();
    for (int p = 0; p < 100; ++p) {
        OIFPart part;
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
        OIFOps::appendOifPart(part, model);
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

    const OIFFile model = bigModel();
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

    std::vector<double> moves, files, frames, cpu;
    for (int i = 0; i < 20; ++i) {
        start = Clock::now();
        const double cpuStart = cpuMs();
        VRMLOps::CameraControl::zoom(cameras[0], 1, 250);
        VRMLOps::rewriteView(model, cameras[0], views);
        files.push_back(msSince(start));
        const auto frame = Clock::now();
        view.grabFramebuffer();
        frames.push_back(msSince(frame));
        moves.push_back(msSince(start));
        cpu.push_back(cpuMs() - cpuStart);
    }
    for (auto* list : {&moves, &files, &frames, &cpu})
        std::sort(list->begin(), list->end());
    std::printf("full refresh of 200,000 vertices: %.0f ms; first load and frame: %.0f ms\n",
                refresh, firstLoad);
    std::printf("camera move (rewrite, reload, first frame): median %.1f ms, max %.1f ms\n",
                moves[moves.size() / 2], moves.back());
    std::printf("  of which rewrite and reload: median %.1f ms; first frame: median %.1f ms\n",
                files[files.size() / 2], frames[frames.size() / 2]);
    std::printf("camera move processor time (all threads): median %.1f ms, max %.1f ms\n",
                cpu[cpu.size() / 2], cpu.back());
    std::printf("view file: %ju bytes\n", static_cast<std::uintmax_t>(std::filesystem::file_size(
                                              VRMLOps::viewFileAddress("Top"))));
    return view.loaded() ? 0 : 1;
}
