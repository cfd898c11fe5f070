// The VRML reader of the preview views: exactly the node subset the preview files use
// (Viewpoint, Transform, Shape with ImageTexture and IndexedFaceSet), read token by token.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pitchwright {

/// A rotation about an axis (not necessarily of unit length), angle in radians.
struct VRMLRotation {
    std::array<float, 3> axis{0, 0, 1};
    float angle = 0;
};

/// One Transform; parent is the index of the enclosing Transform, -1 at the top level.
struct VRMLTransform {
    VRMLRotation rotation;
    int parent = -1;
};

/// One Shape: its texture's address (unescaped), its points and texture points, and its faces
/// as triangles (a polygon is cut into a fan). coordTriangles and texTriangles hold three
/// indices per triangle; texTriangles is empty when the shape has no usable texture indices.
struct VRMLShape {
    std::string url;
    std::vector<float> points;    // x y z per point
    std::vector<float> texPoints; // s t per point
    std::vector<std::int32_t> coordTriangles;
    std::vector<std::int32_t> texTriangles;
    /// Faces drawn: faces whose every index names a point.
    std::size_t faces = 0;
    int parent = -1;
    bool operator==(const VRMLShape&) const = default;
};

/// What a view file shows.
struct VRMLScene {
    bool hasViewpoint = false;
    std::array<float, 3> position{0, 0, 10}; // VRML's default camera
    VRMLRotation orientation;
    std::vector<VRMLTransform> transforms;
    std::vector<VRMLShape> shapes;
};

/// Reading options: a partial text (a view header alone) may end inside open Transforms.
struct VRMLReadOptions {
    bool allowOpenEnd = false;
};

/// Reads a VRML 2.0 text of the preview subset. False with a one-line reason in *error when
/// the text is not such a file (wrong header, unknown node or field, malformed or truncated).
/// A face with an index that names no point is dropped, not an error.
bool readVRML(std::string_view text, VRMLScene& scene, std::string* error,
              VRMLReadOptions options = {});

} // namespace pitchwright
