// The VRML preview files and the preview cameras' controls.
#include "pitchwright/model/VRMLOps.h"

#include "pitchwright/model/viewFiles.h"
#include "platform/Platform.h"
#include "platform/SafeSave.h"
#include "platform/settings/InputFile.h"
#include "stadium/EventPump.h"
#include "stadium/NumberOps.h"
#include "stadium/ProjectCreation.h"
#include "stadium/fileOps.h"
#include "stadium/myOps.h"
#include "stadium/usedCount.h"

#include <cmath>
#include <cstdio>
#include <system_error>
#include <unistd.h>

namespace pitchwright::VRMLOps {

namespace {

// Every preview line ends in CR LF, in headers, part lines and closingLines alike.
constexpr const char* kCrLf = "\r\n";
// Lines are gathered and written in blocks of about this size.
constexpr std::size_t kFlushBytes = 1 << 16;

void line(std::string& out, int blanks, std::string_view text) {
    out.append(static_cast<std::size_t>(blanks), ' ');
    out.append(text);
    out.append(kCrLf);
}

// None without a program folder: nothing is written into the current folder instead.
std::filesystem::path folderFile(const std::string& name) {
    const auto folder = stadium::workingFolder();
    return folder.empty() ? folder : folder / name;
}

// The working folder exists before anything is written into it: a missing one is created.
bool ensureFolder() {
    // The error_code forms do not throw. The check after creating also fails when a non-folder
    // holds the name, and an empty working folder fails both checks, so nothing is written without
    // a program folder.
    std::error_code error;
    const auto folder = stadium::workingFolder();
    if (std::filesystem::is_directory(folder, error))
        return true;
    std::filesystem::create_directories(folder, error);
    return std::filesystem::is_directory(folder, error);
}

// A file written block by block through the safe save (temporary beside it, renamed at the
// end, so a failed write leaves the old file).
class BlockWriter {
public:
    explicit BlockWriter(const std::filesystem::path& path) : m_path(path) {
        // A failure here leaves m_ok false: later writes do nothing and commit abandons and
        // reports the path. With no folder, && stops before the file is opened.
        m_ok = ensureFolder() && m_file.open(path, nullptr);
    }
    bool write(std::string_view bytes) {
        // m_ok only ever turns false. A short fwrite ends all later writing, and the failure
        // surfaces at commit.
        if (m_ok && !bytes.empty())
            m_ok = std::fwrite(bytes.data(), 1, bytes.size(), m_file.file()) == bytes.size();
        return m_ok;
    }
    /// Appends every byte of another file; false when it cannot be read or written.
    bool copyFrom(const std::filesystem::path& source) {
        if (!m_ok)
            return false;
        // Only a regular file: a pipe in its place would block, a device never end.
        std::FILE* in = platform::openInputStream(source, nullptr);
        if (!in) {
            m_ok = false;
            return false;
        }
        // The kernel copies the bytes file to file when it can (a camera move copies the
        // whole parts file); otherwise they go through a buffer.
        if (std::fflush(m_file.file()) != 0) {
            m_ok = false;
        } else {
            const int from = fileno(in), to = m_file.descriptor();
            ssize_t copied = 0;
            bool kernelCopy = true;
            // Each call copies up to 1 GiB and advances both descriptors' offsets; 0 means the
            // source is at its end.
            while ((copied = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0)) > 0) {
            }
            if (copied < 0) {
                // Nothing copied yet when the call is refused outright: fall back.
                kernelCopy = false;
                // The fallback reads the source through stdio from its current offset, so it is
                // taken only while that offset is still 0. A refusal after some bytes moved ends
                // the copy as a failure.
                m_ok = ::lseek(from, 0, SEEK_CUR) == 0;
            }
            if (kernelCopy || !m_ok) {
                std::fclose(in);
                return m_ok;
            }
        }
        std::string buffer(kFlushBytes, '\0');
        std::size_t got = 0;
        while (m_ok && (got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
            write(std::string_view(buffer.data(), got));
        // fread returns 0 both at the end and on an error, and ferror tells the two apart.
        if (std::ferror(in))
            m_ok = false;
        std::fclose(in);
        return m_ok;
    }
    // The temporary replaces the file only when every step succeeded. Otherwise it is abandoned
    // and this writer's path is returned as the failure to name in the message.
    Failure commit() {
        if (m_ok && m_file.commit(nullptr))
            return std::nullopt;
        m_file.abandon();
        return m_path;
    }

private:
    std::filesystem::path m_path;
    platform::SafeSaveFile m_file;
    bool m_ok = false;
};

Failure writeWhole(const std::filesystem::path& path, std::string_view bytes) {
    BlockWriter writer(path);
    writer.write(bytes);
    return writer.commit();
}

// The triangle line of strip position j, in strip order (the winding is not alternated).
void triangleLine(std::string& out, std::int16_t a, std::int16_t b, std::int16_t c) {
    // Three indices with a repeat make no face, so a VRML comment line takes their place (3 3 4
    // gives one). A face line ends in -1, which closes an IndexedFaceSet face.
    if (a == b || b == c || a == c) {
        line(out, 14, "## Not a triangle ##");
        return;
    }
    out.append(15, ' ');
    out += std::to_string(a);
    out += ' ';
    out += std::to_string(b);
    out += ' ';
    out += std::to_string(c);
    out += " -1";
    out += kCrLf;
}

// flush runs before every vertex and triangle line, so writePartFiles can write full blocks and
// pump events while partFileText passes a no-op. One lambda makes both point lists and one makes
// both index lists, so coordinates and texture coordinates share count and order.
template <class PerLine>
void partLines(const stadium::OIFPart& part, std::size_t i, std::string& out, PerLine&& flush) {
    // The count fields decide, but never beyond the arrays they stand beside.
    const std::size_t vc = stadium::usedCount(part.vertexCount, part.vertices.size());
    const std::size_t ic = stadium::usedCount(part.indexCount, part.indices.size());
    line(out, 0, "## Part Number = " + std::to_string(i));
    // These comment lines print the stored count fields, which can exceed the vc vertices and ic
    // indices actually written.
    line(out, 0, "## Number of Vertices = " + std::to_string(part.vertexCount));
    line(out, 0, "## Number of Indices = " + std::to_string(part.indexCount));
    line(out, 0, "");
    line(out, 6, "Shape {");
    line(out, 9, "appearance Appearance {");
    line(out, 12, "texture ImageTexture {");
    line(out, 15, "url \"" + vrmlString(part.texture.view()) + ".png\"");
    line(out, 12, "}");
    line(out, 9, "}");
    line(out, 9, "geometry IndexedFaceSet {");
    line(out, 12, "coord Coordinate {");
    // A point list: one line per vertex, every line but the last ending in a comma.
    const auto points = [&](auto&& numbers) {
        line(out, 15, "point [");
        for (std::size_t j = 0; j < vc; ++j) {
            flush();
            out.append(18, ' ');
            numbers(part.vertices[j]);
            if (j + 1 < vc)
                out += ',';
            out += kCrLf;
        }
        line(out, 15, "]");
    };
    points([&](const stadium::OIFVertex& v) {
        out += vrmlNumber(v.x);
        out += ' ';
        out += vrmlNumber(v.y);
        out += ' ';
        out += vrmlNumber(v.z);
    });
    line(out, 12, "}");
    const auto triangles = [&] {
        // Each run of three consecutive indices is one triangle: 5 indices give (0,1,2), (1,2,3)
        // and (2,3,4). j + 2 < ic gives none below 3 without computing ic - 2 on an unsigned
        // count.
        for (std::size_t j = 0; j + 2 < ic; ++j) {
            flush();
            triangleLine(out, part.indices[j], part.indices[j + 1], part.indices[j + 2]);
        }
    };
    line(out, 12, "coordIndex [");
    triangles();
    line(out, 12, "]");
    line(out, 12, "texCoord TextureCoordinate {");
    points([&](const stadium::OIFVertex& v) {
        out += vrmlNumber(v.u);
        out += ' ';
        // VRML's texture rows count from the bottom, the model's from the top.
        out += vrmlNumber(-v.v);
    });
    line(out, 12, "}");
    line(out, 12, "texCoordIndex [");
    // The same triangles index the texture coordinates, so each face corner takes the u and v of
    // its own vertex.
    triangles();
    line(out, 12, "]");
    // solid FALSE makes viewers draw both sides of each face, so strip triangles whose winding
    // comes out reversed still show.
    line(out, 9, "solid FALSE");
    line(out, 9, "}");
    line(out, 6, "}");
    line(out, 0, "");
}

void showFailure(const std::filesystem::path& path) {
    platform::current().messageBox("VORN Pitchwright",
                                   "Cannot write the preview file " + path.string() + ".",
                                   platform::Icon::Exclamation, platform::Buttons::Ok);
}

// Runs a refresh under the progress window; a failure takes the window down, then tells.
template <class Body>
bool underProgress(Body&& body) {
    Failure failure;
    {
        platform::ProgressScope progress("Loading stadium previews...");
        failure = body();
    }
    if (failure)
        showFailure(*failure);
    return !failure;
}

} // namespace

// With no program folder, folderFile gives an empty path, so the address is an empty string, not a
// name in the current folder.
std::string viewFileAddress(std::string_view viewName) {
    return folderFile(std::string(viewName) + ".wrl").string();
}

std::string vrmlString(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Quote and backslash get a backslash before them, as VRML strings need, so a"b gives
        // a\"b. A NUL byte becomes a space.
        if (c == '"' || c == '\\')
            out += '\\';
        out += c == '\0' ? ' ' : c;
    }
    return out;
}

std::string vrmlNumber(float value) {
    // A damaged model may carry infinities or NaNs; VRML has no word for them.
    return std::isfinite(value) ? stadium::NumberOps::floatText(value) : "0";
}

std::string viewpointText(const stadium::Viewpoint& viewpoint) {
    std::string out;
    line(out, 0, "Viewpoint {");
    line(out, 3,
         "position " + vrmlNumber(viewpoint.posX) + " " + vrmlNumber(viewpoint.posY) + " " +
             vrmlNumber(viewpoint.posZ));
    line(out, 3,
         std::string("orientation ") + (viewpoint.axisX ? "1 " : "0 ") +
             (viewpoint.axisY ? "1 " : "0 ") + (viewpoint.axisZ ? "1 " : "0 ") +
             vrmlNumber(viewpoint.angle));
    line(out, 3, "description \"" + vrmlString(viewpoint.name) + "\"");
    line(out, 0, "}");
    line(out, 0, "");
    return out;
}

std::string viewHeaderText(const stadium::OIFFile& model, const stadium::Viewpoint& viewpoint) {
    std::string out;
    line(out, 0, "#VRML V2.0 utf8");
    line(out, 0, "#VORN Pitchwright Generated VRML File");
    line(out, 0, std::string(41, '#'));
    line(out, 0, "");
    line(out, 0, "## Number of parts = " + std::to_string(model.header.partCount));
    line(out, 0, "");
    out += viewpointText(viewpoint);
    // Three Transforms open here (Z, then X, then Y rotation) with their children lists left open.
    // The parts go inside the innermost, and closingLines closes all three.
    line(out, 0, "Transform {");
    line(out, 3, "rotation 0 0 1 " + vrmlNumber(viewpoint.rotZ));
    line(out, 3, "children [");
    line(out, 0, "Transform {");
    line(out, 3, "rotation 1 0 0 " + vrmlNumber(viewpoint.rotX));
    line(out, 3, "children [");
    line(out, 0, "Transform {");
    line(out, 3, "rotation 0 1 0 " + vrmlNumber(viewpoint.rotY));
    line(out, 3, "children [");
    return out;
}

std::string partFileText(const stadium::OIFPart& part, std::size_t i) {
    std::string out;
    partLines(part, i, out, [] {});
    return out;
}

std::string_view closingLines() {
    // Three "]" and "}" pairs, one pair per Transform opened in viewHeaderText.
    return "   ]\r\n}\r\n   ]\r\n}\r\n   ]\r\n}\r\n";
}

Failure writeViewHeader(const stadium::OIFFile& model, const stadium::Viewpoint& viewpoint) {
    return writeWhole(folderFile(viewpoint.name + ".tmp"), viewHeaderText(model, viewpoint));
}

Failure writePartFiles(const stadium::OIFFile& model) {
    stadium::EventPump pump;
    const std::size_t count = stadium::usedCount(model.header.partCount, model.parts.size());
    for (std::size_t i = 0; i < count; ++i) {
        // Every part gets its file whether or not it is selected, so writePartsFile can build any
        // selection from them later.
        pump();
        BlockWriter writer(folderFile("Part_" + std::to_string(i) + ".tmp"));
        std::string block;
        partLines(model.parts[i], i, block, [&] {
            pump();
            // A part's text is written out whenever the block reaches kFlushBytes, so a large part
            // never sits whole in memory.
            if (block.size() >= kFlushBytes) {
                writer.write(block);
                block.clear();
            }
        });
        writer.write(block);
        // The first part that fails stops the run; files already written for earlier parts stay.
        if (auto failure = writer.commit())
            return failure;
    }
    return std::nullopt;
}

Failure writePartsFile(const stadium::OIFFile& model, const ViewHost& host) {
    BlockWriter writer(folderFile("Parts.tmp"));
    const std::size_t count = stadium::usedCount(model.header.partCount, model.parts.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (!host.partSelected(i))
            continue;
        const auto part = folderFile("Part_" + std::to_string(i) + ".tmp");
        // Reads the Part files left by writePartFiles, so that must have run for this model. A
        // missing file abandons Parts.tmp and names that Part file as the failure.
        if (!writer.copyFrom(part)) {
            writer.commit();
            return part;
        }
    }
    // An empty selection still gets the closing lines, so every view stays balanced with no parts
    // in it.
    writer.write(closingLines());
    return writer.commit();
}

Failure reloadView(const stadium::Viewpoint& viewpoint, ViewHost& host) {
    // A view the host has an address for is switched to "None" while its .wrl is rewritten, then
    // back to the same address, even after a failed write. A view without an address gets none.
    const std::optional<std::string> remembered = host.sceneAddress(viewpoint.name);
    if (remembered)
        host.setSceneAddress(viewpoint.name, "None");
    Failure failure;
    const auto target = folderFile(viewpoint.name + ".wrl");
    // writeViewFile is given the view's header piece and Parts.tmp. ensureFolder runs first, so a
    // missing or empty working folder fails as this view's .wrl.
    if (!ensureFolder() || !viewFiles::writeViewFile(target, folderFile(viewpoint.name + ".tmp"),
                                                     folderFile("Parts.tmp")))
        failure = target;
    if (remembered)
        host.setSceneAddress(viewpoint.name, *remembered);
    return failure;
}

bool previewsAllowed(bool previewsEnabled) {
    // Only the exact text "1" allows previews, and only when the caller's flag is set as well.
    return previewsEnabled && stadium::fileOps::getConfig("Pitchwright", "Previews") == "1";
}

bool refreshPreviews(const stadium::OIFFile& model, const stadium::SceneSettings&,
                     const PreviewViews& views, ViewHost& host, bool previewsEnabled) {
    // Previews not allowed count as success: nothing is written and nothing is reported.
    if (!previewsAllowed(previewsEnabled))
        return true;
    // Every header and Part file comes before Parts.tmp, which reads the Part files. All of these
    // come before any reload, which reads the header and Parts.tmp. The first failure ends the run
    // and is shown once.
    return underProgress([&]() -> Failure {
        for (const stadium::Viewpoint& view : views) {
            if (auto failure = writeViewHeader(model, view))
                return failure;
        }
        if (auto failure = writePartFiles(model))
            return failure;
        if (auto failure = writePartsFile(model, host))
            return failure;
        for (const stadium::Viewpoint& view : views) {
            if (auto failure = reloadView(view, host))
                return failure;
        }
        return std::nullopt;
    });
}

bool refreshPreviewParts(const stadium::OIFFile& model, const PreviewViews& views, ViewHost& host,
                         bool previewsEnabled) {
    if (!previewsAllowed(previewsEnabled))
        return true;
    // Reuses the headers and Part files of the last full refresh and only recombines the current
    // selection.
    return underProgress([&]() -> Failure {
        if (auto failure = writePartsFile(model, host))
            return failure;
        for (const stadium::Viewpoint& view : views) {
            if (auto failure = reloadView(view, host))
                return failure;
        }
        // The four named views are then pointed at their .wrl files; with no program folder those
        // addresses are empty.
        for (const char* name : {"Top", "Right", "Back", "Perspective"})
            host.setSceneAddress(name, viewFileAddress(name));
        return std::nullopt;
    });
}

bool rewriteView(const stadium::OIFFile& model, const stadium::Viewpoint& viewpoint,
                 ViewHost& host) {
    // Only this view's header piece is rewritten and Parts.tmp is reused; no progress window is
    // shown.
    Failure failure = writeViewHeader(model, viewpoint);
    if (!failure)
        failure = reloadView(viewpoint, host);
    if (failure)
        showFailure(*failure);
    return !failure;
}

double zoomAmount() {
    return stadium::NumberOps::numberFromText(stadium::fileOps::getConfig("Previews", "ZoomAmount"),
                                              stadium::NumberOps::NumberRule::Leading);
}

bool CameraControl::zoom(stadium::Viewpoint& camera, int delta, double amount) {
    // Computed in double, then narrowed: delta 120 with amount 10 lowers posZ by 1200.
    camera.posZ = static_cast<float>(static_cast<double>(camera.posZ) - delta * amount);
    return true;
}

bool CameraControl::key(stadium::Viewpoint& camera, int keyCode) {
    // Four key codes move the camera 1000 units along x or y, and any other code leaves it alone;
    // the result is true either way.
    switch (keyCode) {
    case 37:
        camera.posX += 1000;
        break;
    case 38:
        camera.posY -= 1000;
        break;
    case 39:
        camera.posX -= 1000;
        break;
    case 40:
        camera.posY += 1000;
        break;
    default:
        break;
    }
    return true;
}

void CameraControl::mouseDown(int button, float x, float y) {
    pressButton = button;
    // Any button is remembered, but only a left press sets the point mouseMove measures from.
    if (button == kLeftButton) {
        pressX = x;
        pressY = y;
    }
}

void CameraControl::mouseUp(int button) {
    // Only a left release after a left press clears it; releasing another button leaves
    // pressButton as it was.
    if (button == kLeftButton && pressButton == kLeftButton)
        pressButton = 0;
}

bool CameraControl::mouseMove(stadium::Viewpoint& camera, int buttons, float x, float y) const {
    // kLeftButton serves both as a button number and as a bit of the buttons mask, and both must
    // show the left button.
    if (pressButton != kLeftButton || (buttons & kLeftButton) == 0)
        return false;
    // Each move adds the whole distance from the press point again: the farther the pointer
    // is from it, the faster the view turns.
    float t = static_cast<float>((y - pressY) / 100.0);
    // Press at y 100 with the pointer at 150 gives t 0.5, which goes through degToRad and is added
    // to rotX. Horizontal distance turns rotY the same way.
    camera.rotX = static_cast<float>(camera.rotX + stadium::myOps::degToRad(t));
    t = static_cast<float>((x - pressX) / 100.0);
    camera.rotY = static_cast<float>(camera.rotY + stadium::myOps::degToRad(t));
    return true;
}

} // namespace pitchwright::VRMLOps
