// Skarp's export build of a 32,000-vertex, 62,000-face model with shading and merging on: the
// builder (gather, shade, snap, weld, strip) plus the OIF file, with the plain quadratic merge
// and weld loops as the peer.
#include "skarp/mdlModel.h"
#include "tests/stadium/threeds_builder.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <filesystem>
#include <unistd.h>

using namespace skarp;
using stadium::OIFVertex;

namespace {

// Eight grid meshes of 50 x 80 vertices side by side; neighbours share their edges.
const stadium::mdl3DS::Model3DS& model() {
    static const stadium::mdl3DS::Model3DS m = [] {
        std::string edit;
        for (int k = 0; k < 8; ++k)
            edit += threedstest::gridObject("Stand" + std::to_string(k), 50, 80,
                                            static_cast<float>(49 * k), 0, 393, 79);
        const std::string bytes = threedstest::file3ds(edit);
        stadium::mdl3DS::Model3DS read;
        stadium::mdl3DS::read3DSBytes(
            {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, read,
            stadium::mdl3DS::kSkarpRead);
        return read;
    }();
    return m;
}

const AtlasTable& table() {
    static const AtlasTable t = [] {
        AtlasTable table;
        AtlasTexture texture;
        texture.Right = 7680;
        texture.Bottom = 7680;
        table.add(texture);
        return table;
    }();
    return t;
}

void BM_SkarpExport(benchmark::State& state) {
    const auto file = std::filesystem::temp_directory_path() /
                      ("skarp_bench_" + std::to_string(::getpid()) + ".oif");
    SkarpModel built;
    for (auto _ : state) {
        BuildModel(built, {model(), table(), 7680, 7680, kSkarpSettingDefaults}, true);
        benchmark::DoNotOptimize(WriteOIF(built, file));
    }
    state.counters["vertices"] = static_cast<double>(built.allVertices.size());
    state.counters["welded"] = static_cast<double>(built.weldedVertices.size());
    std::filesystem::remove(file);
}
BENCHMARK(BM_SkarpExport)->Unit(benchmark::kMillisecond);

// The merge and weld as the quadratic loops the results must equal (shading and strip left
// out, so the peer's figure is a lower bound).
void BM_QuadraticMergeWeld(benchmark::State& state) {
    SkarpModel plain;
    BuildModel(plain, {model(), table(), 7680, 7680, kSkarpSettingDefaults}, false);
    for (auto _ : state) {
        std::vector<stadium::OIFVertex> v = plain.allVertices;
        std::vector<std::uint32_t> indices = plain.triIndices;
        const float r = 50.0f;
        for (std::size_t i = 0; i < v.size(); ++i)
            for (std::size_t j = i + 1; j < v.size(); ++j)
                if (std::fabs(v[i].x - v[j].x) < r && std::fabs(v[i].y - v[j].y) < r &&
                    std::fabs(v[i].z - v[j].z) < r) {
                    v[j].x = v[i].x;
                    v[j].y = v[i].y;
                    v[j].z = v[i].z;
                }
        std::vector<stadium::OIFVertex> welded;
        for (std::size_t i = 0; i < v.size(); ++i) {
            std::size_t k = 0;
            while (k < welded.size() && !(welded[k] == v[i]))
                ++k;
            if (k == welded.size())
                welded.push_back(v[i]);
            for (auto& index : indices)
                if (index == i)
                    index = static_cast<std::uint32_t>(k);
        }
        benchmark::DoNotOptimize(welded.data());
    }
}
BENCHMARK(BM_QuadraticMergeWeld)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
