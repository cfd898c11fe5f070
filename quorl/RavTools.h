// The RAV tools of Quorl: moving and scaling vertices, normalising texture coordinates and
// shading the vertex colours of Q7 objects, and the FSH tools (names import, TPL layout).
#pragma once

#include "quorl/QuorlOutput.h"
#include "quorl/SelectImages.h"

#include <optional>
#include <string>
#include <string_view>

namespace quorl {

class FSHfile;
class RAVfile;

/// The number a value box holds: the decimal number at the start of its text (blanks
/// skipped, "." as the decimal point), narrowed to a 32-bit float; nothing when the text does
/// not begin with a number. Only the first 127 characters count, as the box's buffer holds.
std::optional<float> BoxNumber(std::string_view text);

/// The value a box gives a command: its number (BoxNumber), or 0 when it holds none.
float BoxValue(std::string_view text);

/// The TPL path for an FSH path: its last three characters replaced by "tpl", or ".tpl"
/// appended to a path shorter than three characters.
std::string TplPathFor(const std::string& fshPath);

/// Tools that change a loaded RAV file and write it back, reporting through the output
/// callback. Each returns true only when a file was written.
class RavTools : public QuorlOutput {
public:
    static constexpr int kMove = 1;
    static constexpr int kScale = 2;

    /// Stores the callback and announces "Output from RavTools rerooted to this output".
    void SetOutput(OutputCallback callback) { Reroute(std::move(callback), "RavTools"); }
    /// Installs the "Select images" window the FSH tools run.
    void SetImagePicker(ImagePicker picker) { m_picker = std::move(picker); }

    /// Adds (mode kMove) or multiplies by (mode kScale) X, Y, Z on every vertex, then writes
    /// the objects back.
    bool MoveScale(RAVfile* rav, float x, float y, float z, int mode);
    /// Sets the texture coordinates of every four-cornered object to the unit square corners.
    bool NormalizeQ7(RAVfile* rav);
    /// Darkens the colours of Q7 objects toward the stadium's edges so the outermost keep
    /// `percent` of their brightness; -1 restores white.
    bool ShadeQ7(RAVfile* rav, float percent);
    /// Names the RAV file's textures after FSH images the user picks, in directory order. The
    /// RAV file's lock is let go before the user is asked (RAVfile::Unlock).
    bool ImportFshNames(RAVfile* rav, FSHfile* fsh);
    /// Lays the picked FSH images out on 256 x 256 pages and writes the TPL text beside the
    /// archive.
    bool CreateTpl(FSHfile* fsh);

private:
    ImagePicker m_picker;
};

} // namespace quorl
