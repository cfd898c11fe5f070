// The ASCII text filter: exports the objects of a RAV file as RAV exported text and imports
// such text back into the loaded RAV data.
#pragma once

#include "quorl/ConversionFilter.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quorl {

/// Writes and reads RAV exported text: CR LF lines, tab-indented keys, "[End of file]" last.
/// Pitchwright reads the layout written with the flags 29 or 31.
class AsciiTextFilter : public ConversionFilter {
public:
    // Export flags (EXMODE bits).
    static constexpr int kVertexes = 1;   ///< x, y, z on every vertex line
    static constexpr int kTextures = 2;   ///< changes nothing in the text
    static constexpr int kPlacements = 4; ///< u, v on every vertex line
    static constexpr int kOrder = 8;      ///< ORDERCOUNT and ORDER lines per texture entry
    static constexpr int kShading = 16;   ///< colour as six hexadecimal digits per vertex line
    static constexpr int kMaxAccuracy = 32;
    /// Size of the line buffer of ReadLine, the terminating NUL included.
    static constexpr std::size_t kLineBufferSize = 16384;

    /// The settings dialog: shows the five check boxes (as flag bits) and the accuracy text and
    /// returns true on OK with the user's values in place.
    using SettingsDialog = std::function<bool(int& flags, std::string& accuracyText)>;

    /// Reads the text into the loaded RAV data. False, with a message, when the file cannot be
    /// read or holds no object (an empty text, or one that is no export).
    bool Import(const std::string& filePath, RAVfile* rav) override;
    bool Export(const std::string& filePath, RAVfile* rav) override;
    const char* GetName() const override { return "ASCII Text filter"; }
    const char* GetFileMask() const override { return "ASCII files (*.txt, *.asc)|*.txt;*.asc|"; }
    /// Runs the settings dialog, when one is installed, and applies its values on OK.
    void Configure() override;

    /// Installs the window that Configure shows (the dialog program provides it).
    void SetSettingsDialog(SettingsDialog dialog) { m_settingsDialog = std::move(dialog); }
    /// Takes the settings dialog's values: the flags of the checked boxes, and the accuracy as
    /// the integer at the start of the text (0 without one), limited to 0 .. 32.
    void ApplySettings(int checkedFlags, std::string_view accuracyText);

    /// Decimals written for coordinates, 0 .. 32 (6 after construction).
    int accuracy() const { return m_accuracy; }
    /// Sets the decimals, limited to 0 .. 32.
    void SetAccuracy(int accuracy);
    /// The export flags (3 after construction: vertices and textures).
    int flags() const { return m_flags; }
    void SetFlags(int flags) { m_flags = flags; }

    /// Reads the line at position: comment lines ("//"), empty lines and leading blanks and
    /// tabs are skipped, the line is cut to bufferSize - 1 characters and a CR at its end is
    /// dropped. Returns the position after the line's LF, or npos when no complete line is
    /// left (a last line without LF is not delivered).
    static std::size_t ReadLine(std::string_view text, std::size_t position, std::string& line,
                                std::size_t bufferSize = kLineBufferSize);

private:
    std::int32_t m_accuracy = 6;
    std::int32_t m_flags = kVertexes | kTextures;
    SettingsDialog m_settingsDialog;
};

} // namespace quorl
