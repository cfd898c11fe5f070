// Pitchwright's one open stadium: project name, base stadium, OIF model, scene settings,
// polygon list and texture slots; and the table row of a game stadium.
#pragma once

#include "stadium/FixedText.h"
#include "stadium/OIFFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace stadium {

/// A named camera: position in game units, rotation axis and angle (radians); rotX..rotZ are
/// the rotations of a preview camera.
struct Viewpoint {
    float posX = 0, posY = 0, posZ = 0;
    bool axisX = false, axisY = false, axisZ = false;
    float angle = 0;
    std::string name;
    float rotX = 0, rotY = 0, rotZ = 0;
    bool operator==(const Viewpoint&) const = default;
};

/// Scene values that every new project receives; nothing reads them.
struct SceneSettings {
    bool rotateX = false, rotateY = false, rotateZ = false;
    float rotateAngle = 0; // degrees
    std::int16_t lineRed = 0, lineGreen = 0, lineBlue = 0;
    std::vector<std::int16_t> reserved1; // never filled or read
    std::vector<std::int16_t> reserved2; // never filled or read
    std::vector<Viewpoint> viewpoints;
    std::int16_t viewpointCount = 0;
    bool operator==(const SceneSettings&) const = default;
};

/// A polygon part of quads that will become an OIF part with the given texture slot tag.
struct PolygonPart {
    FixedText<4> tag;
    std::vector<Quad> quads;
    std::int16_t quadCount = 0;
    bool operator==(const PolygonPart&) const = default;
};

/// A list of polygon parts; a project carries it empty.
struct PolygonList {
    std::int16_t count = 0;
    std::vector<PolygonPart> parts;
    bool operator==(const PolygonList&) const = default;
};

/// A named texture-coordinate point of a slot.
struct UVPoint {
    std::string name;
    float u = 0, v = 0;
    bool operator==(const UVPoint&) const = default;
};

/// A texture slot: its 4-character tag and the UV points the user defined.
struct TextureSlot {
    std::string name;
    std::int16_t uvPointCount = 0;
    std::vector<UVPoint> uvPoints;
    bool operator==(const TextureSlot&) const = default;
};

/// The open stadium. The application owns the one instance; model code takes it by reference.
struct Project {
    std::string name;              // "Project1" by default
    std::int16_t baseStadium = -1; // -1 empty, else the row of the stadium table
    OIFFile oif;
    SceneSettings scene;
    PolygonList polygons;
    std::vector<TextureSlot> textures; // the 35 slots
    bool operator==(const Project&) const = default;
};

/// One stadium of the game: file names of its parts in the game's archives.
struct StadiumTemplate {
    std::string modelFile;         // the stadium's ".o" model
    std::string staticTextureFile; // its "..._static.fsh" archive
    std::string shadowFile;
    std::string skyFile;
    std::string textureFile;
    std::string extraFile;
    std::string archiveFile; // the game archive holding them, such as "stad1.big"
    bool operator==(const StadiumTemplate&) const = default;
};

/// An empty polygon list.
PolygonList newPolygonList();

} // namespace stadium
