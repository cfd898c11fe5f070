// The Lightwave filter.
#include "quorl/LightwaveFilter.h"

#include "quorl/DesignWorkshopFilter.h"
#include "quorl/RAVfile.h"
#include "quorl/file_io.h"

#include <bit>
#include <cstring>
#include <unordered_map>

namespace quorl {

namespace {

// File layout, all numbers big-endian, chunk sizes counting the bytes after the 8-byte chunk
// header, odd sizes followed by a pad byte:
//   "FORM" size "LWOB"
//   "SRFS" 20: "SKETCH_1\0\0" "SKETCH$1\0\0" (surface 1 is the first)
//   "PNTS" 12 p: x, y, z floats
//   "POLS" 12 q: count 4, four point indices, surface 1 (16-bit each)
//   "SURF" 60 twice, for "SKETCH$1" and "SKETCH_1", with 16-bit sized sub-chunks.

void putBE32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((v >> shift) & 0xFF);
}

void putBE16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v & 0xFF);
}

void putFloat(std::string& out, float f) {
    putBE32(out, std::bit_cast<std::uint32_t>(f));
}

std::uint32_t getBE32(const std::string& in, std::size_t at) {
    std::uint32_t v = 0;
    for (int b = 0; b < 4; ++b)
        v = v << 8 | static_cast<unsigned char>(in[at + b]);
    return v;
}

std::uint16_t getBE16(const std::string& in, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(in[at]) << 8 |
                                      static_cast<unsigned char>(in[at + 1]));
}

void putSurface(std::string& out, const char* name) {
    out += "SURF";
    putBE32(out, 60);
    out.append(name, 8);
    out.append(2, '\0');
    out += "COLR";
    putBE16(out, 4);
    out += {char(200), char(200), char(200), char(0)};
    for (const char* sub : {"FLAG", "DIFF", "TRAN", "SPEC", "GLOS"}) {
        out += sub;
        putBE16(out, 2);
        putBE16(out, std::strcmp(sub, "FLAG") == 0 || std::strcmp(sub, "DIFF") == 0 ? 256 : 0);
    }
}

bool allAtOrigin(const RAVobject& o) {
    for (const RAVvertex& v : o.vertices) {
        if (v.x != 0 || v.y != 0 || v.z != 0)
            return false;
    }
    return true;
}

/// The objects that carry a polygon: four vertices, not all at the origin.
bool takesPolygon(const RAVobject& o) {
    return o.vertices.size() == 4 && !allAtOrigin(o);
}

/// Point identity as float equality: -0 is the same point as 0 (a NaN is never shared).
struct PointKey {
    std::uint32_t x, y, z;
    bool operator==(const PointKey&) const = default;
};

struct PointKeyHash {
    std::size_t operator()(const PointKey& k) const {
        return (std::size_t(k.x) * 0x9E3779B97F4A7C15ull) ^
               (std::size_t(k.y) * 0xC2B2AE3D27D4EB4Full) ^
               (std::size_t(k.z) * 0x165667B19E3779F9ull);
    }
};

/// A chunk's four-character id as text a message can show: other bytes become '?'.
std::string printableId(std::string id) {
    for (char& c : id) {
        if (c < 0x20 || c > 0x7E)
            c = '?';
    }
    return id;
}

std::uint32_t keyBits(float f) {
    return std::bit_cast<std::uint32_t>(f == 0 ? 0.0f : f);
}

} // namespace

std::uint32_t LightwaveFilter::Swap32(std::uint32_t value) {
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

std::uint16_t LightwaveFilter::Swap16(std::uint16_t value) {
    return static_cast<std::uint16_t>(value >> 8 | value << 8);
}

void LightwaveFilter::Configure() {
    ShowNoConfiguration();
}

void LightwaveFilter::Release() {
    points.clear();
    points.shrink_to_fit();
    polygons.clear();
    polygons.shrink_to_fit();
    pointCount = 0;
    polygonCount = 0;
}

bool LightwaveFilter::Export(const std::string& filePath, RAVfile* rav) {
    if (filePath.empty() || !rav)
        return false;
    Release();
    // Shared points are found by a map holding each point's first occurrence, which gives
    // the same indices as searching the points collected so far from the first.
    std::unordered_map<PointKey, std::uint32_t, PointKeyHash> index;
    std::size_t needed = 0;
    for (const RAVobject& o : rav->objects) {
        if (!takesPolygon(o))
            continue;
        Polygon polygon{};
        for (int k = 0; k < 4; ++k) {
            const RAVvertex& v = o.vertices[k];
            const PointKey key{keyBits(v.x), keyBits(v.y), keyBits(v.z)};
            const bool shareable = v.x == v.x && v.y == v.y && v.z == v.z;
            auto found = shareable ? index.find(key) : index.end();
            std::size_t at;
            if (found != index.end()) {
                at = found->second;
            } else {
                at = needed++;
                if (at < kMaxPoints) {
                    points.push_back({v.x, v.y, v.z});
                    if (shareable)
                        index.emplace(key, static_cast<std::uint32_t>(at));
                }
            }
            polygon[k] = static_cast<std::uint16_t>(at);
        }
        polygons.push_back(polygon);
    }
    if (needed > kMaxPoints) {
        Output(FormatMessage("Error! %zu points are needed, a Lightwave object holds at most "
                             "65536. Nothing written",
                             needed),
               1);
        Release();
        return false;
    }
    pointCount = static_cast<std::int32_t>(points.size());
    polygonCount = static_cast<std::int32_t>(polygons.size());

    std::string out = "FORM";
    putBE32(out, 0);
    out += "LWOB";
    out += "SRFS";
    putBE32(out, 20);
    out.append("SKETCH_1\0\0SKETCH$1\0\0", 20);
    out += "PNTS";
    putBE32(out, static_cast<std::uint32_t>(12 * points.size()));
    for (const Point& p : points) {
        putFloat(out, p.x);
        putFloat(out, p.y);
        putFloat(out, p.z);
    }
    out += "POLS";
    putBE32(out, static_cast<std::uint32_t>(12 * polygons.size()));
    for (const Polygon& polygon : polygons) {
        putBE16(out, 4);
        for (const std::uint16_t i : polygon)
            putBE16(out, i);
        putBE16(out, 1);
    }
    putSurface(out, "SKETCH$1");
    putSurface(out, "SKETCH_1");
    // The FORM size counts everything after its own 8 bytes.
    const std::string size = [&] {
        std::string s;
        putBE32(s, static_cast<std::uint32_t>(out.size() - 8));
        return s;
    }();
    out.replace(4, 4, size);

    return SaveFileReported(*this, filePath, out, "Error opening %s for writing");
}

bool LightwaveFilter::Import(const std::string& filePath, RAVfile* rav) {
    if (filePath.empty() || !rav)
        return false;
    std::string in;
    if (!ReadFileReported(*this, filePath, in, kMaxFileSize))
        return false;
    if (in.size() < 12 || in.compare(0, 4, "FORM") != 0) {
        Output(FormatMessage("%s is not a valid IFF Lightwave file", filePath.c_str()), 1);
        return false;
    }
    // Any other IFF form (a sound, a picture) holds no objects.
    if (in.compare(8, 4, "LWOB") != 0) {
        Output(FormatMessage("%s is not a valid IFF Lightwave file (its form type is not LWOB)",
                             filePath.c_str()),
               1);
        return false;
    }
    // A file cut short is refused before the RAV data is touched: whatever it lost, the
    // polygons it still holds would otherwise land in the wrong objects or drop silently.
    const auto endsInside = [&](const std::string& chunk) {
        pointCount = static_cast<std::int32_t>(points.size());
        polygonCount = static_cast<std::int32_t>(polygons.size());
        Output(FormatMessage("%s ends inside its %s chunk. Nothing imported", filePath.c_str(),
                             printableId(chunk).c_str()),
               1);
        return false;
    };
    Release();
    const std::uint64_t formEnd = std::uint64_t(getBE32(in, 4)) + 8;
    // Each polygon's position in its chunk, for the messages after the walk.
    std::vector<int> polygonPositions;
    std::size_t pos = 12;
    while (pos < formEnd && pos + 8 <= in.size()) {
        const std::string id = in.substr(pos, 4);
        const std::uint64_t size = getBE32(in, pos + 4);
        const std::size_t body = pos + 8;
        if (size > in.size() - body)
            return endsInside(id);
        const std::size_t end = body + static_cast<std::size_t>(size);
        if (id == "PNTS") {
            points.resize(static_cast<std::size_t>(size / 12));
            for (std::size_t p = 0; p < points.size(); ++p) {
                const std::size_t at = body + 12 * p;
                points[p] = {std::bit_cast<float>(getBE32(in, at)),
                             std::bit_cast<float>(getBE32(in, at + 4)),
                             std::bit_cast<float>(getBE32(in, at + 8))};
            }
        } else if (id == "POLS") {
            polygons.clear();
            polygonPositions.clear();
            std::size_t at = body;
            for (int position = 0; at + 2 <= end; ++position) {
                const std::uint16_t n = getBE16(in, at);
                const std::size_t next = at + 2 + 2 * std::size_t(n) + 2;
                if (next > end) {
                    Output(FormatMessage("Object %d runs past the end of its POLS chunk... "
                                         "skipping",
                                         position),
                           1);
                    break;
                }
                if (n == 4) {
                    polygons.push_back({getBE16(in, at + 2), getBE16(in, at + 4),
                                        getBE16(in, at + 6), getBE16(in, at + 8)});
                    polygonPositions.push_back(position);
                } else {
                    Output(
                        FormatMessage("Object %d is not a Q7 Object (not a rectangle)... skipping",
                                      position),
                        1);
                }
                at = next;
            }
        }
        pos = end + (size & 1);
    }
    pointCount = static_cast<std::int32_t>(points.size());
    polygonCount = static_cast<std::int32_t>(polygons.size());
    // The FORM itself claims more than the file holds: cut at a chunk's edge.
    if (formEnd > in.size())
        return endsInside("FORM");

    std::vector<bool> inside(polygons.size(), true);
    std::size_t usable = 0;
    for (std::size_t q = 0; q < polygons.size(); ++q) {
        for (const std::uint16_t i : polygons[q])
            inside[q] = inside[q] && i < points.size();
        if (inside[q]) {
            ++usable;
        } else {
            Output(FormatMessage("Object %d names a point that is not in the file... skipping",
                                 polygonPositions[q]),
                   1);
        }
    }
    if (usable == 0) {
        Output(FormatMessage("%s holds no four-sided polygons. Nothing imported", filePath.c_str()),
               1);
        return false;
    }

    // Polygons go to the objects export would have written, in object order. A polygon that
    // names a point the file does not hold is skipped but still takes its object, which keeps
    // its vertices, so every later polygon still lands in its own object.
    std::size_t object = 0;
    for (std::size_t q = 0; q < polygons.size(); ++q) {
        while (object < rav->objects.size() && !takesPolygon(rav->objects[object]))
            ++object;
        if (object >= rav->objects.size())
            break;
        RAVobject& o = rav->objects[object++];
        if (!inside[q])
            continue;
        const Polygon& polygon = polygons[q];
        for (int k = 0; k < 4; ++k)
            o.vertices[k] = {points[polygon[k]].x, points[polygon[k]].y, points[polygon[k]].z};
    }
    return true;
}

} // namespace quorl
