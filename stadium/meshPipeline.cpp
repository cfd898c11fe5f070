// Gathering, shading, snapping, welding and stripping of the part builders' meshes.
#include "stadium/meshPipeline.h"

#include "stadium/NumberOps.h"
#include "stadium/triStrip.h"
#include "stadium/usedCount.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace stadium::meshPipeline {

namespace {

std::uint32_t greyColour(double grey) {
    // NaN or infinite coordinates give a ratio that is not a number; such a vertex is taken as
    // the farthest one.
    if (!(grey >= 30.0))
        grey = 30.0;
    grey = std::min(grey, 240.0);
    const auto s = static_cast<std::uint32_t>(NumberOps::roundHalfEven(grey));
    return 0xFF000000u + s * 0x010101u;
}

// Distance shading with lengths, their maximum and the ratio in Real (float for Skarp's
// builder). With every vertex at the origin there is no farthest one: all are grey 240.
template <class Real>
void shadeByDistance(std::span<OIFVertex> vertices) {
    Real far = 0;
    for (const OIFVertex& v : vertices) {
        const auto d = static_cast<Real>(vectorLength(v.x, v.y, v.z));
        if (d > far)
            far = d;
    }
    for (OIFVertex& v : vertices) {
        const auto d = static_cast<Real>(vectorLength(v.x, v.y, v.z));
        const Real q = far > 0 ? d / far : Real(0);
        v.colour = greyColour(Real(240) - Real(210) * q);
    }
}

bool finite(const OIFVertex& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The snapping test: each axis as a 32-bit float difference, strictly below the distance.
bool near(float ax, float ay, float az, float bx, float by, float bz, double distance) {
    const float dx = ax - bx, dy = ay - by, dz = az - bz;
    return std::fabs(dx) < distance && std::fabs(dy) < distance && std::fabs(dz) < distance;
}

void snapPairwise(std::span<OIFVertex> v, double distance) {
    for (std::size_t i = 0; i + 1 < v.size(); ++i) {
        for (std::size_t j = i + 1; j < v.size(); ++j) {
            if (near(v[i].x, v[i].y, v[i].z, v[j].x, v[j].y, v[j].z, distance)) {
                v[j].x = v[i].x;
                v[j].y = v[i].y;
                v[j].z = v[i].z;
            }
        }
    }
}

struct CellKey {
    std::int64_t x, y, z;
    bool operator==(const CellKey&) const = default;
};

std::uint64_t cellHash(const CellKey& k) {
    std::uint64_t h = static_cast<std::uint64_t>(k.x) * 0x9E3779B97F4A7C15ull;
    h = (h ^ static_cast<std::uint64_t>(k.y)) * 0xC2B2AE3D27D4EB4Full;
    h = (h ^ static_cast<std::uint64_t>(k.z)) * 0x165667B19E3779F9ull;
    return h ^ (h >> 29);
}

// The groups of snapOnGrid by grid cell. Cells only ever lose entries (a merged group joins
// the group that pulled it, which has its entry already), so the cells are laid out once,
// contiguously, and found through one open-addressing table.
class CellIndex {
public:
    // keys[g] is the cell of group g; groups without a key (not finite) are left out.
    CellIndex(const std::vector<CellKey>& keys, const std::vector<bool>& present) {
        std::size_t slots = 16;
        while (slots < 2 * keys.size())
            slots *= 2;
        m_mask = slots - 1;
        m_slots.assign(slots, kFree);
        std::vector<std::uint32_t> cellOf(keys.size(), kFree);
        for (std::size_t g = 0; g < keys.size(); ++g) {
            if (!present[g])
                continue;
            std::size_t slot = find(keys[g]);
            if (m_slots[slot] == kFree) {
                m_slots[slot] = static_cast<std::uint32_t>(m_keys.size());
                m_keys.push_back(keys[g]);
                m_length.push_back(0);
            }
            cellOf[g] = m_slots[slot];
            ++m_length[cellOf[g]];
        }
        m_start.resize(m_keys.size());
        std::uint32_t at = 0;
        for (std::size_t c = 0; c < m_keys.size(); ++c) {
            m_start[c] = at;
            at += m_length[c];
            m_length[c] = 0;
        }
        m_members.resize(at);
        for (std::size_t g = 0; g < keys.size(); ++g) {
            if (cellOf[g] != kFree) {
                const std::uint32_t c = cellOf[g];
                m_members[m_start[c] + m_length[c]++] = static_cast<std::uint32_t>(g);
            }
        }
    }

    // The live entries of a cell, or an empty span; the caller may keep a prefix of it with
    // shrink.
    std::span<std::uint32_t> cell(const CellKey& key, std::uint32_t& id) {
        const std::uint32_t c = m_slots[find(key)];
        id = c;
        if (c == kFree)
            return {};
        return std::span(m_members).subspan(m_start[c], m_length[c]);
    }
    void shrink(std::uint32_t id, std::size_t length) {
        m_length[id] = static_cast<std::uint32_t>(length);
    }

private:
    static constexpr std::uint32_t kFree = 0xFFFFFFFFu;

    std::size_t find(const CellKey& key) const {
        std::size_t slot = cellHash(key) & m_mask;
        while (m_slots[slot] != kFree && !(m_keys[m_slots[slot]] == key))
            slot = (slot + 1) & m_mask;
        return slot;
    }

    std::size_t m_mask = 0;
    std::vector<std::uint32_t> m_slots; // cell number, or kFree
    std::vector<CellKey> m_keys;        // by cell number
    std::vector<std::uint32_t> m_start, m_length, m_members;
};

// The same result as snapPairwise without comparing every pair. Unprocessed vertices that share
// a position form one group (a union-find root with the count of its unprocessed members), and
// the groups sit in grid cells twice the distance wide, so that everything near a position lies
// in at most two cells along each axis. Processing vertex i pulls every group near i's
// position into i's group: exactly the later vertices the pairwise pass would move onto it,
// since all members of a group share one position. Processed vertices take their final
// position at once and leave their group.
void snapOnGrid(std::span<OIFVertex> v, double distance, double cell) {
    struct Group {
        float x, y, z;
        std::uint32_t parent;
        std::uint32_t alive; // unprocessed members
    };
    const std::size_t n = v.size();
    const auto cellNumber = [cell](double coordinate) {
        return static_cast<std::int64_t>(std::floor(coordinate / cell));
    };
    std::vector<Group> groups(n);
    std::vector<CellKey> keys(n);
    std::vector<bool> present(n);
    for (std::size_t i = 0; i < n; ++i) {
        groups[i] = {v[i].x, v[i].y, v[i].z, static_cast<std::uint32_t>(i), 0};
        // A vertex with an infinite or NaN coordinate is never near anything.
        present[i] = finite(v[i]);
        if (present[i]) {
            groups[i].alive = 1;
            keys[i] = {cellNumber(v[i].x), cellNumber(v[i].y), cellNumber(v[i].z)};
        }
    }
    CellIndex cells(keys, present);
    const auto root = [&groups](std::uint32_t g) {
        while (groups[g].parent != g) {
            groups[g].parent = groups[groups[g].parent].parent;
            g = groups[g].parent;
        }
        return g;
    };
    // A 32-bit float difference below the distance means a true difference below this reach;
    // the cells that the reach spans around a position hold every candidate, as rounding and
    // floor keep their order.
    const double reach = distance * (1.0 + 1e-6) + 1e-30;
    for (std::size_t i = 0; i < n; ++i) {
        if (!present[i])
            continue;
        const std::uint32_t b = root(static_cast<std::uint32_t>(i));
        Group& mine = groups[b];
        const std::int64_t x0 = cellNumber(mine.x - reach), x1 = cellNumber(mine.x + reach);
        const std::int64_t y0 = cellNumber(mine.y - reach), y1 = cellNumber(mine.y + reach);
        const std::int64_t z0 = cellNumber(mine.z - reach), z1 = cellNumber(mine.z + reach);
        for (std::int64_t cx = x0; cx <= x1; ++cx) {
            for (std::int64_t cy = y0; cy <= y1; ++cy) {
                for (std::int64_t cz = z0; cz <= z1; ++cz) {
                    std::uint32_t id = 0;
                    const std::span<std::uint32_t> list = cells.cell({cx, cy, cz}, id);
                    std::size_t kept = 0;
                    for (const std::uint32_t q : list) {
                        Group& other = groups[q];
                        // Entries of merged or finished groups are dropped on the way.
                        if (other.parent != q || other.alive == 0)
                            continue;
                        if (q != b &&
                            near(mine.x, mine.y, mine.z, other.x, other.y, other.z, distance)) {
                            other.parent = b;
                            mine.alive += other.alive;
                            other.alive = 0;
                            continue;
                        }
                        list[kept++] = q;
                    }
                    if (!list.empty())
                        cells.shrink(id, kept);
                }
            }
        }
        v[i].x = mine.x;
        v[i].y = mine.y;
        v[i].z = mine.z;
        --mine.alive;
    }
}

// Welding keys: float equality makes 0 and -0 equal, so both hash alike.
std::uint32_t keyBits(float f) {
    return f == 0.0f ? 0u : std::bit_cast<std::uint32_t>(f);
}

std::uint64_t vertexHash(const OIFVertex& v) {
    std::uint64_t h = 0x243F6A8885A308D3ull;
    for (const std::uint32_t word :
         {keyBits(v.x), keyBits(v.y), keyBits(v.z), v.colour, keyBits(v.u), keyBits(v.v)})
        h = (h ^ word) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 31);
}

bool sameVertex(const OIFVertex& a, const OIFVertex& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.u == b.u && a.v == b.v &&
           a.colour == b.colour;
}

bool hasNaN(const OIFVertex& v) {
    return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z) || std::isnan(v.u) ||
           std::isnan(v.v);
}

} // namespace

TriangleMesh gather3DS(const mdl3DS::Model3DS& model, const GatherOptions& options) {
    TriangleMesh out;
    const std::size_t meshCount = usedCount(model.meshCount, model.meshes.size());
    std::size_t vertexTotal = 0, faceTotal = 0;
    for (std::size_t m = 0; m < meshCount; ++m) {
        vertexTotal += usedCount(model.meshes[m].vertexCount, model.meshes[m].vertices.size());
        faceTotal += usedCount(model.meshes[m].faceCount, model.meshes[m].faces.size());
    }
    out.vertices.reserve(vertexTotal);
    out.triangles.reserve(3 * faceTotal);
    for (std::size_t m = 0; m < meshCount; ++m) {
        const mdl3DS::Mesh3DS& mesh = model.meshes[m];
        const std::size_t vertexCount = usedCount(mesh.vertexCount, mesh.vertices.size());
        const std::size_t texVertCount = usedCount(mesh.texVertCount, mesh.texVerts.size());
        const std::size_t base = out.vertices.size();
        for (std::size_t k = 0; k < vertexCount; ++k) {
            const mdl3DS::Vertex3DS& p = mesh.vertices[k];
            const GamePoint g = options.axisMap(p.x, p.y, p.z);
            OIFVertex vertex{g.x, g.y, g.z, options.colour, 0.0f, 0.0f};
            if (k < texVertCount) {
                vertex.u = mesh.texVerts[k].u;
                vertex.v = mesh.texVerts[k].v;
            }
            out.vertices.push_back(vertex);
        }
        if (options.remapTexture)
            options.remapTexture(mesh, std::span(out.vertices).subspan(base, vertexCount));
        const std::size_t faceCount = usedCount(mesh.faceCount, mesh.faces.size());
        for (std::size_t f = 0; f < faceCount; ++f) {
            const mdl3DS::Face3DS& face = mesh.faces[f];
            // Face corners are stored as unsigned 16-bit numbers.
            const std::uint32_t a = static_cast<std::uint16_t>(face.a);
            const std::uint32_t b = static_cast<std::uint16_t>(face.b);
            const std::uint32_t c = static_cast<std::uint16_t>(face.c);
            if (a >= vertexCount || b >= vertexCount || c >= vertexCount)
                continue;
            out.triangles.insert(out.triangles.end(), {static_cast<std::uint32_t>(base + a),
                                                       static_cast<std::uint32_t>(base + b),
                                                       static_cast<std::uint32_t>(base + c)});
        }
    }
    return out;
}

double vectorLength(float x, float y, float z) {
    const double dx = x, dy = y, dz = z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void shade(std::span<OIFVertex> vertices, const Shading& shading) {
    switch (shading.mode) {
    case Shading::Mode::Keep:
        return;
    case Shading::Mode::Flat:
        for (OIFVertex& v : vertices)
            v.colour = shading.flatColour;
        return;
    case Shading::Mode::Distance:
        break;
    }
    if (shading.singlePrecision)
        shadeByDistance<float>(vertices);
    else
        shadeByDistance<double>(vertices);
}

void snap(std::span<OIFVertex> vertices, double distance) {
    if (!(distance > 0.0) || vertices.size() < 2)
        return;
    // Differences of 32-bit floats are finite below 7e38 or infinite, so any larger distance
    // (an infinite one too) snaps exactly what this one does.
    distance = std::min(distance, 1e300);
    // Grid cells are numbered with 64-bit integers; positions far beyond any model's size in
    // cell units (where the cell numbers would lose precision) fall back to comparing pairs.
    const double cell = 2.0 * distance;
    constexpr double kMaxCells = 1099511627776.0; // 2^40
    for (const OIFVertex& v : vertices) {
        if (finite(v) && (std::fabs(v.x / cell) > kMaxCells || std::fabs(v.y / cell) > kMaxCells ||
                          std::fabs(v.z / cell) > kMaxCells)) {
            snapPairwise(vertices, distance);
            return;
        }
    }
    snapOnGrid(vertices, distance, cell);
}

std::vector<OIFVertex> weld(std::span<const OIFVertex> vertices,
                            std::span<std::uint32_t> triangles) {
    const std::size_t n = vertices.size();
    std::vector<OIFVertex> welded;
    welded.reserve(n);
    std::vector<std::uint32_t> remap(n);
    // Open addressing: each slot holds a welded vertex number + 1, 0 when free. At most half
    // the slots fill, so probes stay short.
    std::size_t slots = 16;
    while (slots < 2 * n)
        slots *= 2;
    std::vector<std::uint32_t> table(slots, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const OIFVertex& v = vertices[i];
        if (hasNaN(v)) {
            // Equal to nothing, not even itself: always a vertex of its own.
            remap[i] = static_cast<std::uint32_t>(welded.size());
            welded.push_back(v);
            continue;
        }
        std::size_t slot = vertexHash(v) & (slots - 1);
        while (table[slot] != 0 && !sameVertex(welded[table[slot] - 1], v))
            slot = (slot + 1) & (slots - 1);
        if (table[slot] == 0) {
            welded.push_back(v);
            table[slot] = static_cast<std::uint32_t>(welded.size());
        }
        remap[i] = table[slot] - 1;
    }
    for (std::uint32_t& t : triangles) {
        if (t < n)
            t = remap[t];
    }
    return welded;
}

std::size_t dropInvalidTriangles(std::vector<std::uint32_t>& triangles, std::size_t vertexCount) {
    const std::size_t count = triangles.size() / 3;
    std::size_t kept = 0;
    for (std::size_t t = 0; t < count; ++t) {
        const std::uint32_t a = triangles[3 * t], b = triangles[3 * t + 1],
                            c = triangles[3 * t + 2];
        if (a >= vertexCount || b >= vertexCount || c >= vertexCount)
            continue;
        triangles[3 * kept] = a;
        triangles[3 * kept + 1] = b;
        triangles[3 * kept + 2] = c;
        ++kept;
    }
    triangles.resize(3 * kept);
    return count - kept;
}

std::vector<std::int16_t> stripTriangles(std::span<const std::uint32_t> triangles,
                                         std::size_t vertexCount) {
    vertexCount = std::min(vertexCount, kMaxStripVertices);
    std::vector<std::int16_t> list;
    list.reserve(triangles.size());
    for (std::size_t t = 0; t + 3 <= triangles.size(); t += 3) {
        const std::uint32_t a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
        if (a >= vertexCount || b >= vertexCount || c >= vertexCount)
            continue;
        list.insert(list.end(), {static_cast<std::int16_t>(a), static_cast<std::int16_t>(b),
                                 static_cast<std::int16_t>(c)});
    }
    const auto handle =
        triStrip::StripTriangles(static_cast<std::int32_t>(list.size() / 3), list.data());
    std::vector<std::int16_t> strip(static_cast<std::size_t>(triStrip::GetTriStripCount(handle)));
    triStrip::GetTriStripData(handle, strip.data());
    triStrip::CleanUpData(handle);
    return strip;
}

StripMesh buildStrip(TriangleMesh& mesh, const BuildOptions& options) {
    shade(mesh.vertices, options.shading);
    if (options.snapDistance)
        snap(mesh.vertices, *options.snapDistance);
    dropInvalidTriangles(mesh.triangles, mesh.vertices.size());
    StripMesh out;
    out.vertices = weld(mesh.vertices, mesh.triangles);
    if (!out.tooManyVertices())
        out.strip = stripTriangles(mesh.triangles, out.vertices.size());
    return out;
}

} // namespace stadium::meshPipeline
