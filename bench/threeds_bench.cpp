// 3DS import of a 32,000-vertex, 62,000-face model: the whole import (read, weld, strip,
// append) and each stage, with a pairwise weld as the quadratic peer.
#include "stadium/OIFOps.h"
#include "stadium/mdl3DS.h"
#include "stadium/meshPipeline.h"
#include "tests/stadium/threeds_builder.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace stadium;

namespace {

// Eight grid meshes of 50 x 80 vertices side by side (32,000 vertices, 61,936 faces); the
// edges where neighbours meet share position and texture coordinates, so welding has work.
const std::filesystem::path& modelFile() {
    static const std::filesystem::path path = [] {
        std::string edit;
        for (int k = 0; k < 8; ++k)
            edit += threedstest::gridObject("Stand" + std::to_string(k), 50, 80,
                                            static_cast<float>(49 * k), 0, 393, 79);
        const auto file = std::filesystem::temp_directory_path() /
                          ("threeds_bench_" + std::to_string(::getpid()) + ".3ds");
        std::ofstream(file, std::ios::binary) << threedstest::file3ds(edit);
        return file;
    }();
    return path;
}

mdl3DS::Model3DS readModel() {
    mdl3DS::Model3DS model;
    mdl3DS::read3DS(modelFile(), model);
    return model;
}

void BM_Import(benchmark::State& state) {
    std::size_t welded = 0;
    for (auto _ : state) {
        mdl3DS::Model3DS model;
        OIFFile oif = OIFOps::newEmptyOif();
        mdl3DS::import3DSFile(modelFile(), model, oif);
        welded = oif.parts.at(0).vertices.size();
        benchmark::DoNotOptimize(oif);
    }
    state.counters["welded"] = static_cast<double>(welded);
}
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond);

void BM_Read(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(readModel());
}
BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond);

void BM_GatherShade(benchmark::State& state) {
    const mdl3DS::Model3DS model = readModel();
    for (auto _ : state) {
        auto mesh = meshPipeline::gather3DS(model);
        meshPipeline::shade(mesh.vertices, {});
        benchmark::DoNotOptimize(mesh);
    }
}
BENCHMARK(BM_GatherShade)->Unit(benchmark::kMillisecond);

void BM_Weld(benchmark::State& state) {
    auto mesh = meshPipeline::gather3DS(readModel());
    meshPipeline::shade(mesh.vertices, {});
    for (auto _ : state) {
        auto triangles = mesh.triangles;
        benchmark::DoNotOptimize(meshPipeline::weld(mesh.vertices, triangles));
    }
}
BENCHMARK(BM_Weld)->Unit(benchmark::kMillisecond);

void BM_Strip(benchmark::State& state) {
    auto mesh = meshPipeline::gather3DS(readModel());
    meshPipeline::shade(mesh.vertices, {});
    const auto welded = meshPipeline::weld(mesh.vertices, mesh.triangles);
    for (auto _ : state)
        benchmark::DoNotOptimize(meshPipeline::stripTriangles(mesh.triangles, welded.size()));
}
BENCHMARK(BM_Strip)->Unit(benchmark::kMillisecond);

// Snapping at half a model unit (50 game units), as with a merge distance of 0.5.
void BM_Snap(benchmark::State& state) {
    auto mesh = meshPipeline::gather3DS(readModel());
    for (auto _ : state) {
        auto vertices = mesh.vertices;
        meshPipeline::snap(vertices, 50.0);
        benchmark::DoNotOptimize(vertices);
    }
}
BENCHMARK(BM_Snap)->Unit(benchmark::kMillisecond);

// The weld as a linear search of the welded list for each vertex: the quadratic peer.
void BM_PairwiseWeld(benchmark::State& state) {
    auto mesh = meshPipeline::gather3DS(readModel());
    meshPipeline::shade(mesh.vertices, {});
    for (auto _ : state) {
        std::vector<OIFVertex> welded;
        std::vector<std::uint32_t> remap(mesh.vertices.size());
        for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
            std::size_t k = 0;
            while (k < welded.size() && !(welded[k] == mesh.vertices[i]))
                ++k;
            if (k == welded.size())
                welded.push_back(mesh.vertices[i]);
            remap[i] = static_cast<std::uint32_t>(k);
        }
        benchmark::DoNotOptimize(remap);
    }
}
BENCHMARK(BM_PairwiseWeld)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove(modelFile());
    return 0;
}
