// The DesignWorkshop filter.
#include "quorl/DesignWorkshopFilter.h"

#include "platform/Platform.h"
#include "quorl/RAVfile.h"
#include "quorl/file_io.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quorl {

namespace {

// The header DesignWorkshop expects, byte for byte; its one number is the object count - 1.
constexpr const char* kHeader =
    "4\r\n//\tNumber of Objects: %d\r\n\r\nLengthUnits: Feet.3\r\nAngleUnits: "
    "Degrees.2\r\nBackgroundGridSizeAndSpacing: 50, 50\r\nSectionPoint: 0 -4.572 "
    "1.2192\r\nSnapGridSpacing: 50\r\n\r\nSnapToHandleDistance: 2\r\nWallifyThickness: "
    "0.5\r\nCircleFaceting: 16\r\nRotationConstraint: 45\r\nRotationPrecision: "
    "0.5\r\nPerspLinkedWithAxon: 0\r\nViewRotateFactor: 20\r\nViewMoveFactor: "
    "20\r\n\r\nSunStudyWidthAndHeight: 200, 200\r\nSunStudyFrameCount: 3\r\nSunStudyQuickTime: "
    "1\r\nSunStudyPICT: 0\r\nSunStudyStartTime: 11:00\r\nSunStudyEndTime: "
    "13:00\r\n\r\nLatitude: 40\r\nGroundPlaneVisible: 1\r\nGroundColor: 32110  37355  "
    "29490\r\nSkyColor: 51110  58320  65535\r\nObjectColor: 65535  64000  "
    "56000\r\n\r\nnumPhases: 1\r\n\r\nPhase: Sketch 1\r\n1  1  1\r\n\r\n";

constexpr const char* kPolyline =
    "Polyline:\r\nPhase: 1\r\nMat: %d\r\nName:\r\nColor: 65535 64000 56000\r\nnumVerts: "
    "4\r\n%f %f %f 1\r\n%f %f %f 1\r\n%f %f %f 1\r\n%f %f %f 1\r\nnumEdges: 4\r\n0 1\r\n1 "
    "2\r\n2 3\r\n3 0\r\nnumFaces: 0\r\nnumOpenings: 0\r\n\r\n";

/// printf-style formatting appended to text, of any length.
void appendFormat(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendFormat(std::string& text, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (size > 0) {
        const std::size_t at = text.size();
        text.resize(at + static_cast<std::size_t>(size) + 1);
        std::vsnprintf(text.data() + at, static_cast<std::size_t>(size) + 1, format, again);
        text.resize(at + static_cast<std::size_t>(size));
    }
    va_end(again);
}

bool isQ7(const RAVobject& o) {
    return o.type == 1 && o.vertices.size() == 4 && o.orders.size() == 1;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

/// Reads the points of a polyline as "%f %f %f 1" four times would: blanks, tabs and line
/// ends are interchangeable, each point ends in the number 1, and reading stops at the first
/// value that does not match, keeping what was stored before it.
void readPoints(const std::string& text, std::size_t at, RAVobject& o) {
    const char* p = text.c_str() + at;
    for (int k = 0; k < 4; ++k) {
        float* targets[3] = {&o.vertices[k].x, &o.vertices[k].z, &o.vertices[k].y};
        for (float* target : targets) {
            char* end = nullptr;
            const float value = std::strtof(p, &end);
            if (end == p)
                return;
            *target = value;
            p = end;
        }
        while (isSpace(*p))
            ++p;
        if (*p != '1')
            return;
        ++p;
        while (isSpace(*p))
            ++p;
    }
}

/// The integer after a key, as "Key: %d" would read it; false when there is none.
bool readNumberAfter(const std::string& text, std::size_t at, std::size_t keySize, int& value) {
    const char* p = text.c_str() + at + keySize;
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(p, &end, 10);
    if (end == p || errno == ERANGE || number < INT_MIN || number > INT_MAX)
        return false;
    value = static_cast<int>(number);
    return true;
}

} // namespace

void ShowNoConfiguration() {
    platform::current().messageBox("Quorl", "No configuration", platform::Icon::None,
                                   platform::Buttons::Ok);
}

bool DesignWorkshopFilter::Export(const std::string& filePath, RAVfile* rav) {
    if (filePath.empty() || !rav)
        return false;
    std::string text;
    appendFormat(text, kHeader, rav->header.objectCount - 1);
    appendFormat(text, "numMaterials: %d\r\n\r\n", rav->header.textureCount);
    for (std::size_t t = 0; t < rav->textures.size(); ++t)
        appendFormat(text, "Material: %s\r\n%d\r\n\r\n", rav->textures[t].name.c_str(),
                     static_cast<int>(t) + 1);
    for (std::size_t i = 1; i < rav->objects.size(); ++i) {
        const RAVobject& o = rav->objects[i];
        if (!isQ7(o)) {
            Output(FormatMessage("Error! Object %d is not a Q7 object", static_cast<int>(i)), 1);
            continue;
        }
        // Materials count from 1; a texture entry that names no texture gets the one after
        // the last.
        int material = static_cast<int>(rav->textures.size()) + 1;
        for (std::size_t t = 0; t < rav->textures.size(); ++t) {
            if (rav->textures[t].recordOffset == o.orders[0].textureRecord) {
                material = static_cast<int>(t) + 1;
                break;
            }
        }
        // Points are written x, z, y: DesignWorkshop's up axis is the third.
        const auto& v = o.vertices;
        appendFormat(text, kPolyline, material, double(v[0].x), double(v[0].z), double(v[0].y),
                     double(v[1].x), double(v[1].z), double(v[1].y), double(v[2].x), double(v[2].z),
                     double(v[2].y), double(v[3].x), double(v[3].z), double(v[3].y));
    }
    text += "\r\n";
    return SaveFileReported(*this, filePath, text, "Error opening %s");
}

bool DesignWorkshopFilter::Import(const std::string& filePath, RAVfile* rav) {
    if (filePath.empty() || !rav)
        return false;
    std::string text;
    if (!ReadFileReported(*this, filePath, text, kMaxTextFileSize))
        return false;
    // strtof and strtol stop at a NUL; one inside the text ends what can be read there.
    const auto fatal = [&] {
        Output("Fatal error - aborting", 1);
        return false;
    };
    std::size_t position = 0;
    for (std::size_t i = 1; i < rav->objects.size(); ++i) {
        RAVobject& o = rav->objects[i];
        // An object that is not Q7 has no polyline in our own export, so it takes none here.
        if (!isQ7(o)) {
            Output(FormatMessage("Error: Object %d is not a Q7 object", static_cast<int>(i)), 1);
            continue;
        }
        const std::size_t polyline = text.find("Polyline:", position);
        if (polyline == std::string::npos)
            return fatal();
        const std::size_t mat = text.find("Mat:", polyline);
        if (mat == std::string::npos)
            return fatal();
        const std::size_t verts = text.find("numVerts:", mat);
        if (verts == std::string::npos)
            return fatal();
        position = verts;
        int material = 0;
        if (readNumberAfter(text, mat, 4, material) && material >= 1 &&
            material <= static_cast<int>(rav->textures.size()))
            o.orders[0].textureRecord = rav->textures[material - 1].recordOffset;
        int count = 0;
        if (!readNumberAfter(text, verts, 9, count) || count != 4) {
            Output(FormatMessage("Error: Object %d is not a Q7 object", static_cast<int>(i)), 1);
            continue;
        }
        const std::size_t lineEnd = text.find('\n', verts);
        if (lineEnd == std::string::npos)
            return fatal();
        readPoints(text, lineEnd + 1, o);
    }
    return true;
}

} // namespace quorl
