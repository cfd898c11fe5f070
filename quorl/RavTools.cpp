// The RAV tools and the FSH tools of Quorl.
#include "quorl/RavTools.h"

#include "platform/Platform.h"
#include "platform/settings/InputFile.h"
#include "quorl/FSHfile.h"
#include "quorl/RAVfile.h"
#include "quorl/file_io.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

namespace quorl {

namespace {

// Q7 objects for shading are type-1 objects with exactly four vertices and four colours; ShadeQ7
// relies on this to index corners 0 to 3 of both lists.
bool isShadeQ7(const RAVobject& o) {
    return o.type == 1 && o.vertices.size() == 4 && o.colours.size() == 4;
}

/// The darkening of one axis: (|c| - inner) x k, 0 inside the inner range. An outermost
/// coordinate exactly at the inner edge would divide by zero, and that term is 0 throughout.
double edgeTerm(float c, double inner, double outermost, double d) {
    if (outermost == inner)
        return 0;
    // With inner 2500, outermost 5000 and d 0.5, a coordinate of 3750 gives (3750 - 2500) x 0.5 /
    // 2500 = 0.25, and one at 5000 gives the full d, 0.5; the sign of c is dropped, so both edges
    // of an axis darken alike.
    const double t = (std::fabs(double(c)) - inner) * (d / (outermost - inner));
    return t < 0 ? 0 : t;
}

std::uint8_t shaded(std::uint8_t byte, double f) {
    // The product is truncated toward zero and, with f at most 1 from ShadeQ7's clamp, never
    // exceeds the input byte: 200 at f 0.5 gives 100.
    return static_cast<std::uint8_t>(byte * f);
}

// Deleter that lets unique_ptr close the stream opened by CreateTpl on every return path.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

/// One image of the TPL layout.
struct Slot {
    std::string name;
    int width = 0, height = 0;
    // u and v are the top-left corner in pixels within page `page`; all three are set by
    // placeSlots.
    int u = 0, v = 0, page = 0;
};

// Pages are square; CreateTpl refuses an image wider or taller than this before placement.
constexpr int kPageSize = 256;

// Half-open rectangle test: slots that only touch edges do not overlap, so a slot at u 64 may sit
// right beside one of width 64 at u 0.
bool overlaps(const Slot& a, const Slot& b) {
    return a.u < b.u + b.width && a.u + a.width > b.u && a.v < b.v + b.height &&
           a.v + a.height > b.v;
}

/// Places the slots in the given order, each at the first free position scanning rows top to
/// bottom and each row left to right, jumping past a slot it runs into; returns the page count.
int placeSlots(std::vector<Slot>& slots, const std::vector<std::size_t>& order) {
    // Raised only when a slot spills onto a new page, so with no slots at all the result is one
    // page.
    int lastPage = 0;
    std::vector<std::size_t> placed;
    for (const std::size_t index : order) {
        Slot& s = slots[index];
        // Each slot restarts from the top-left of page 0, so later, smaller slots can fill gaps
        // left on earlier pages.
        s.page = 0;
        s.u = 0;
        s.v = 0;
        for (;;) {
            bool failed = false;
            // Only slots already placed count as obstacles; slots later in the order are ignored.
            for (const std::size_t other : placed) {
                const Slot& o = slots[other];
                if (o.page != s.page || !overlaps(s, o))
                    continue;
                failed = true;
                const int right = o.u + o.width;
                // Jump past the blocker: from u 0 against one at u 0 with width 64 this sets 63,
                // and the increment below makes 64, the first column beside it.
                s.u = s.u + 1 >= right ? s.u + 1 : right - 1;
                break;
            }
            if (!failed)
                break;
            ++s.u;
            // Wrap to the next row when the slot would cross the right edge, then to the next page
            // when it would cross the bottom.
            if (s.u + s.width <= kPageSize)
                continue;
            s.u = 0;
            ++s.v;
            if (s.v + s.height <= kPageSize)
                continue;
            s.v = 0;
            ++s.page;
            lastPage = std::max(lastPage, s.page);
        }
        // Recorded only once a free position is found, so every later slot avoids it.
        placed.push_back(index);
    }
    return lastPage + 1;
}

} // namespace

std::optional<float> BoxNumber(std::string_view text) {
    // The copy both applies the 127-character limit and gives strtod the terminating NUL that a
    // string_view need not have.
    const std::string box(text.substr(0, 127));
    char* end = nullptr;
    const double value = std::strtod(box.c_str(), &end);
    // strtod leaves `end` at the start when no number begins the text.
    if (end == box.c_str())
        return std::nullopt;
    return static_cast<float>(value);
}

float BoxValue(std::string_view text) {
    return BoxNumber(text).value_or(0.0f);
}

std::string TplPathFor(const std::string& fshPath) {
    if (fshPath.size() < 3)
        return fshPath + ".tpl";
    // "track.fsh" becomes "track.tpl"; the last three characters are replaced whatever they are.
    return fshPath.substr(0, fshPath.size() - 3) + "tpl";
}

bool RavTools::MoveScale(RAVfile* rav, float x, float y, float z, int mode) {
    // Any mode other than kMove or kScale writes nothing and returns false.
    if (!rav || (mode != kMove && mode != kScale))
        return false;
    Output(FormatMessage(mode == kMove ? "Moving all vertexes in %s" : "Scaling all vertexes in %s",
                         rav->path.c_str()),
           0);
    // Every object is changed in place regardless of type, before a single write-back; a failed
    // write leaves the changed values in memory.
    for (RAVobject& o : rav->objects) {
        for (RAVvertex& v : o.vertices) {
            if (mode == kMove) {
                v.x += x;
                v.y += y;
                v.z += z;
            } else {
                v.x *= x;
                v.y *= y;
                v.z *= z;
            }
        }
    }
    if (!rav->WriteObjects())
        return false;
    // The count reported comes from the file header, not from the objects loop.
    Output(FormatMessage("Successfully written %d objects", rav->header.objectCount), 0);
    return true;
}

bool RavTools::NormalizeQ7(RAVfile* rav) {
    if (!rav)
        return false;
    Output("Normalizing Q7 ravfile", 0);
    for (std::size_t i = 0; i < rav->objects.size(); ++i) {
        RAVobject& o = rav->objects[i];
        if (o.type != 1)
            continue;
        // Corner k of the vertices gets corner k of the unit square in the order (0,0), (1,0),
        // (1,1), (0,1); type-1 objects of other shapes are reported and left unchanged, and the
        // file is still written.
        if (o.vertices.size() == 4 && o.uvs.size() == 4) {
            o.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        } else {
            Output(FormatMessage("Warning! Object %d is not a Q7 Object. Skipping", int(i)), 0);
        }
    }
    if (!rav->WriteObjects())
        return false;
    Output(FormatMessage("Successfully written %d objects", rav->header.objectCount), 0);
    return true;
}

bool RavTools::ShadeQ7(RAVfile* rav, float percent) {
    if (!rav)
        return false;
    int count = 0;
    // -1 resets every Q7 colour to full white; because shading multiplies the current colours,
    // shading twice without a reset darkens twice.
    if (percent == -1.0f) {
        for (RAVobject& o : rav->objects) {
            if (!isShadeQ7(o))
                continue;
            for (RAVcolour& c : o.colours)
                c.red = c.green = c.blue = 255;
            ++count;
        }
        if (!rav->WriteObjects())
            return false;
        Output(FormatMessage("Successfully restored %d Q7 objects", count), 0);
        return true;
    }
    // Percent to fraction: 40 gives 0.4, the lowest brightness factor any corner may receive.
    float s = percent * 0.01f;
    // Written so that a value that is no number at all fails the range check too.
    if (!(s >= 0.0f && s <= 1.0f)) {
        Output("Valid Shade % is between 0 and 100, type -1 for reset the shades", 1);
        return false;
    }
    // A value of 100 is capped at 0.9999, so d below is 0.0001 rather than 0.
    if (s > 0.9999f)
        s = 0.9999f;
    // The outermost absolute X and Z among Q7 corners set the full-darkening distance for each
    // axis; other objects do not affect it.
    double outerX = 0, outerZ = 0;
    for (const RAVobject& o : rav->objects) {
        if (!isShadeQ7(o))
            continue;
        for (const RAVvertex& v : o.vertices) {
            outerX = std::max(outerX, std::fabs(double(v.x)));
            outerZ = std::max(outerZ, std::fabs(double(v.z)));
        }
    }
    // d is how much a corner at the outermost X or Z loses: with s 0.4, d is 0.6.
    const double d = 1.0 - double(s);
    for (RAVobject& o : rav->objects) {
        if (!isShadeQ7(o))
            continue;
        for (std::size_t k = 0; k < 4; ++k) {
            const RAVvertex& v = o.vertices[k];
            // The two axes add: a corner at both outermost X and outermost Z would get 1 - 2d,
            // which the clamp below raises back to s; inside 2500 on X and 3500 on Z the factor
            // stays 1.
            double f = 1.0 - edgeTerm(v.x, 2500, outerX, d) - edgeTerm(v.z, 3500, outerZ, d);
            f = std::max(std::min(f, 1.0), double(s));
            RAVcolour& c = o.colours[k];
            c.red = shaded(c.red, f);
            c.green = shaded(c.green, f);
            c.blue = shaded(c.blue, f);
        }
        ++count;
    }
    if (!rav->WriteObjects())
        return false;
    Output(FormatMessage("Successfully shaded %d Q7 objects", count), 0);
    return true;
}

bool RavTools::ImportFshNames(RAVfile* rav, FSHfile* fsh) {
    if (!rav || !fsh)
        return false;
    // No lock is held while the user is asked: another command may work on the file meanwhile,
    // and the write-back then finds it changed and writes nothing.
    rav->Unlock();
    const platform::Answer answer = platform::current().messageBox(
        "Quorl",
        "Warning! This option creates a new FSH name order in the ravfile. All texture "
        "associations may become invalid (wrong textures). Continue?",
        platform::Icon::Question, platform::Buttons::YesNo);
    // Declining or having no picker installed returns false before anything is written.
    if (answer != platform::Answer::Yes || !m_picker)
        return false;
    ImageSelection selection;
    selection.captionFormat = "%d images of %d selected for import";
    for (const FSHentry& e : fsh->entries)
        selection.entryNames.push_back(e.name);
    // Flags start cleared; the picker fills them and replaces entryCount with the number chosen.
    selection.chosen.assign(selection.entryNames.size(), 0);
    selection.entryCount = static_cast<int>(selection.entryNames.size());
    // At most one image per RAV texture may be chosen.
    selection.maximum = static_cast<int>(rav->textures.size());
    // The count check repeats the limit in case the picker allows more than maximum.
    if (!m_picker(selection) || selection.entryCount > selection.maximum)
        return false;
    // Chosen images fill the texture slots in directory order, not list order: with 5 textures and
    // images 2 and 7 chosen, textures 0 and 1 take their names and 2 to 4 become "NULL".
    std::size_t t = 0;
    for (std::size_t i = 0; i < fsh->entries.size() && t < rav->textures.size(); ++i) {
        if (i < selection.chosen.size() && selection.chosen[i])
            rav->textures[t++].name = fsh->entries[i].name;
    }
    for (; t < rav->textures.size(); ++t)
        rav->textures[t].name = "NULL";
    // Only the texture names are written; the objects are left as they are.
    const bool ok = rav->WriteTextureNames();
    Output(ok ? "Succefully written texture data" : "Error writing texture data", 0);
    return ok;
}

bool RavTools::CreateTpl(FSHfile* fsh) {
    // Without a picker no TPL can be made.
    if (!fsh || !m_picker)
        return false;
    ImageSelection selection;
    selection.captionFormat = "%d images of %d selected for tpl creation";
    for (const FSHentry& e : fsh->entries)
        selection.entryNames.push_back(e.name);
    selection.chosen.assign(selection.entryNames.size(), 0);
    selection.entryCount = static_cast<int>(selection.entryNames.size());
    // Here any number of images, up to all, may be chosen.
    selection.maximum = selection.entryCount;
    if (!m_picker(selection))
        return false;

    std::uintmax_t length = 0;
    std::unique_ptr<std::FILE, FileCloser> file(
        platform::openInputStream(fsh->path, &length, nullptr, FSHfile::kMaxFileSize));
    if (!file) {
        Output(FormatMessage("Error opening %s for reading", fsh->path.c_str()), 1);
        return false;
    }
    std::vector<Slot> slots;
    bool refused = false;
    for (std::size_t i = 0; i < fsh->entries.size(); ++i) {
        if (i >= selection.chosen.size() || !selection.chosen[i])
            continue;
        const FSHentry& e = fsh->entries[i];
        std::uint8_t size[4];
        // The width and height lie at the entry's offset + 4 and + 6.
        if (std::uint64_t(e.offset) + 8 > length ||
            std::fseek(file.get(), long(e.offset) + 4, SEEK_SET) != 0 ||
            std::fread(size, 1, 4, file.get()) != 4) {
            Output(FormatMessage("Error! Texture %s lies outside %s. Aborting", e.name.c_str(),
                                 fsh->path.c_str()),
                   1);
            refused = true;
            // Continuing rather than returning reports every bad entry before the command gives
            // up.
            continue;
        }
        Slot s;
        s.name = e.name;
        // Both sizes are 16-bit little-endian: bytes 0x00 0x01 give 256, the largest accepted.
        s.width = size[0] | size[1] << 8;
        s.height = size[2] | size[3] << 8;
        if (s.width > kPageSize || s.height > kPageSize) {
            Output(FormatMessage("Error! Texture %s is larger than 256 pixels (width and/or "
                                 "height) (%d x %d px). Aborting",
                                 s.name.c_str(), s.width, s.height),
                   1);
            // The oversized slot is still stored, but refused makes the command return before
            // placement.
            refused = true;
        }
        slots.push_back(std::move(s));
    }
    // Closed before the layout is built and the TPL written.
    file.reset();
    if (refused)
        return false;

    // Largest area first: each position takes the first slot after it with the strictly
    // largest area, by exchange, so equal areas may change their order.
    std::vector<std::size_t> order(slots.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const auto area = [&](std::size_t i) { return slots[i].width * slots[i].height; };
    for (std::size_t a = 0; a < order.size(); ++a) {
        std::size_t best = a;
        for (std::size_t b = a + 1; b < order.size(); ++b) {
            if (area(order[b]) > area(order[best]))
                best = b;
        }
        std::swap(order[a], order[best]);
    }
    Output("Generating TPages...", 0);
    // Always at least one page, so an empty choice still writes one empty TPAGE.
    const int pages = placeSlots(slots, order);
    Output(FormatMessage("%d TPages required...writing file", pages), 0);

    const std::string tplPath = TplPathFor(fsh->path);
    // An archive already named ….tpl would be overwritten by its own layout.
    if (const std::string refusal = SameFileRefusal(fsh->path, tplPath); !refusal.empty()) {
        Output(refusal, 1);
        return false;
    }
    // The TPL text uses CRLF line ends, with TPAGE blocks nested in LAYOUT and TSLOT blocks nested
    // in each TPAGE.
    std::string text = "LAYOUT\r\n{\r\n";
    for (int page = 0; page < pages; ++page) {
        text += " TPAGE\r\n {\r\n  WIDTH=256\r\n  HEIGHT=256\r\n";
        // The slots of a page are written in directory order, not in placement order.
        for (const Slot& s : slots) {
            if (s.page != page)
                continue;
            char buffer[kMessageSize];
            std::snprintf(buffer, sizeof buffer,
                          "  TSLOT\r\n  {\r\n   NAME=%s\r\n   WIDTH=%d\r\n   HEIGHT=%d\r\n   "
                          "UOFFSET=%d\r\n   VOFFSET=%d\r\n  }\r\n",
                          s.name.c_str(), s.width, s.height, s.u, s.v);
            text += buffer;
        }
        text += " }\r\n";
    }
    text += "}\r\n";
    // The write and any error message go through SaveFileReported with this tool's output.
    return SaveFileReported(*this, tplPath, text, "Error opening %s for writing");
}

} // namespace quorl
