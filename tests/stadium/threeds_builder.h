// 3DS files and records built in memory, and a triangle-strip decoder that is independent of the
// code under test; shared by the 3DS tests and the 3DS benchmark.
#pragma once

#include "stadium/mdl3DS.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace threedstest {

inline void putU16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

inline void putU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline void putFloat(std::string& out, float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    putU32(out, bits);
}

/// A chunk: id, length (header included), data.
inline std::string chunk(std::uint16_t id, const std::string& data) {
    std::string out;
    putU16(out, id);
    putU32(out, static_cast<std::uint32_t>(6 + data.size()));
    return out + data;
}

struct Point {
    float x, y, z;
};
struct UV {
    float u, v;
};
struct Face {
    std::uint16_t a, b, c;
};

/// A named object holding one mesh: vertices, texture coordinates (none when empty), faces
/// and the material of all faces (none when empty).
inline std::string meshObject(const std::string& name, const std::vector<Point>& points,
                              const std::vector<UV>& uvs, const std::vector<Face>& faces,
                              const std::string& material = {}) {
    std::string v;
    putU16(v, static_cast<std::uint16_t>(points.size()));
    for (const Point& p : points) {
        putFloat(v, p.x);
        putFloat(v, p.y);
        putFloat(v, p.z);
    }
    std::string mesh = chunk(0x4110, v);
    if (!uvs.empty()) {
        std::string t;
        putU16(t, static_cast<std::uint16_t>(uvs.size()));
        for (const UV& uv : uvs) {
            putFloat(t, uv.u);
            putFloat(t, uv.v);
        }
        mesh += chunk(0x4140, t);
    }
    std::string f;
    putU16(f, static_cast<std::uint16_t>(faces.size()));
    for (const Face& face : faces) {
        putU16(f, face.a);
        putU16(f, face.b);
        putU16(f, face.c);
        putU16(f, 0);
    }
    if (!material.empty()) {
        std::string group = material + '\0';
        putU16(group, static_cast<std::uint16_t>(faces.size()));
        for (std::size_t i = 0; i < faces.size(); ++i)
            putU16(group, static_cast<std::uint16_t>(i));
        f += chunk(0x4130, group);
    }
    mesh = chunk(0x4100, f.empty() ? mesh : mesh + chunk(0x4120, f));
    return chunk(0x4000, name + '\0' + mesh);
}

/// A material chunk with its name and, unless empty, its texture file.
inline std::string materialChunk(const std::string& name, const std::string& file) {
    std::string content = chunk(0xA000, name + '\0');
    if (!file.empty())
        content += chunk(0xA200, chunk(0xA300, file + '\0'));
    return chunk(0xAFFF, content);
}

/// A whole file: the main chunk around an edit chunk with the given content.
inline std::string file3ds(const std::string& editContent) {
    return chunk(0x4D4D, chunk(0x3D3D, editContent));
}

/// The edit content of a small stadium in three parts, one triangle each, with the materials
/// "Seats", "Roof" and "Pitch" on the textures named: a stand, a roof above it and the pitch.
inline std::string threePartStadium(const std::string& seats, const std::string& roof,
                                    const std::string& pitch) {
    return materialChunk("Seats", seats) + materialChunk("Roof", roof) +
           materialChunk("Pitch", pitch) +
           meshObject("stand", {{0, 0, 0}, {1, 0, 0}, {1, 1, 1}}, {{0, 0}, {1, 0}, {1, 1}},
                      {{0, 1, 2}}, "Seats") +
           meshObject("roof", {{0, 0, 2}, {1, 0, 2}, {1, 1, 2}}, {{0, 0}, {1, 0}, {1, 1}},
                      {{0, 1, 2}}, "Roof") +
           meshObject("pitch", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 0}, {1, 0}, {1, 1}},
                      {{0, 1, 2}}, "Pitch");
}

/// A grid mesh of columns x rows vertices from x0, y0 (1 unit apart, gently curved up), texture
/// coordinates x / uScale, y / vScale, two faces per cell.
inline std::string gridObject(const std::string& name, int columns, int rows, float x0, float y0,
                              float uScale, float vScale) {
    std::vector<Point> points;
    std::vector<UV> uvs;
    std::vector<Face> faces;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const float x = x0 + static_cast<float>(c), y = y0 + static_cast<float>(r);
            // Height depends on the position only, so grids that meet share their edge.
            points.push_back({x, y, 0.001f * (x * x + y * y)});
            uvs.push_back({x / uScale, y / vScale});
        }
    }
    for (int r = 0; r + 1 < rows; ++r) {
        for (int c = 0; c + 1 < columns; ++c) {
            const auto at = [columns](int rr, int cc) {
                return static_cast<std::uint16_t>(rr * columns + cc);
            };
            faces.push_back({at(r, c), at(r, c + 1), at(r + 1, c + 1)});
            faces.push_back({at(r, c), at(r + 1, c + 1), at(r + 1, c)});
        }
    }
    return meshObject(name, points, uvs, faces);
}

/// A mesh of separate unit quads, 100 to a row, four vertices of their own each (so
/// 4 x quads distinct vertices, none shared or close), two faces per quad, all of the material.
inline std::string separateQuadsObject(const std::string& name, int quads,
                                       const std::string& material) {
    std::vector<Point> points;
    std::vector<UV> uvs;
    std::vector<Face> faces;
    for (int q = 0; q < quads; ++q) {
        const float x = 2.0f * static_cast<float>(q % 100), y = 2.0f * static_cast<float>(q / 100);
        const auto base = static_cast<std::uint16_t>(points.size());
        points.insert(points.end(), {{x, y, 0}, {x + 1, y, 0}, {x + 1, y + 1, 0}, {x, y + 1, 0}});
        uvs.insert(uvs.end(), {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
        faces.push_back(
            {base, static_cast<std::uint16_t>(base + 1), static_cast<std::uint16_t>(base + 2)});
        faces.push_back(
            {base, static_cast<std::uint16_t>(base + 2), static_cast<std::uint16_t>(base + 3)});
    }
    return meshObject(name, points, uvs, faces, material);
}

/// A mesh record with its counts set from the lists.
inline stadium::mdl3DS::Mesh3DS mesh(std::vector<stadium::mdl3DS::Vertex3DS> vertices,
                                     std::vector<stadium::mdl3DS::Face3DS> faces,
                                     std::vector<stadium::mdl3DS::TexVert3DS> texVerts = {}) {
    stadium::mdl3DS::Mesh3DS m;
    m.vertexCount = static_cast<std::int32_t>(vertices.size());
    m.faceCount = static_cast<std::int32_t>(faces.size());
    m.texVertCount = static_cast<std::int32_t>(texVerts.size());
    m.vertices = std::move(vertices);
    m.faces = std::move(faces);
    m.texVerts = std::move(texVerts);
    return m;
}

/// A model record of the meshes, with its mesh count set.
inline stadium::mdl3DS::Model3DS modelOf(std::vector<stadium::mdl3DS::Mesh3DS> meshes) {
    stadium::mdl3DS::Model3DS model;
    model.meshCount = static_cast<std::int32_t>(meshes.size());
    model.meshes = std::move(meshes);
    return model;
}

/// A triangle turned so that its smallest vertex number comes first (winding kept).
inline std::array<int, 3> canonical(int a, int b, int c) {
    if (b < a && b < c)
        return {b, c, a};
    if (c < a && c < b)
        return {c, a, b};
    return {a, b, c};
}

/// The triangles of a strip: triangle k is (s[k], s[k+1], s[k+2]) for even k and
/// (s[k+1], s[k], s[k+2]) for odd k; degenerate ones are dropped. Sorted.
inline std::vector<std::array<int, 3>> decodeStrip(const std::vector<std::int16_t>& s) {
    std::vector<std::array<int, 3>> out;
    for (std::size_t k = 0; k + 2 < s.size(); ++k) {
        int a = s[k], b = s[k + 1];
        const int c = s[k + 2];
        if (k % 2 == 1)
            std::swap(a, b);
        if (a != b && b != c && a != c)
            out.push_back(canonical(a, b, c));
    }
    std::sort(out.begin(), out.end());
    return out;
}

/// The non-degenerate triangles of a triangle list, turned and sorted as decodeStrip gives them.
template <class Index>
std::vector<std::array<int, 3>> triangleSet(const std::vector<Index>& list) {
    std::vector<std::array<int, 3>> out;
    for (std::size_t t = 0; t + 2 < list.size(); t += 3) {
        const int a = static_cast<int>(list[t]), b = static_cast<int>(list[t + 1]),
                  c = static_cast<int>(list[t + 2]);
        if (a != b && b != c && a != c)
            out.push_back(canonical(a, b, c));
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace threedstest
