// What differs between Skarp's atlas editor, which counts in twips, and Pitchwright's stadium
// importer, which counts in screen pixels. Every variant constant lives here.
#pragma once

namespace skarp {

/// Twips per screen pixel, horizontally and vertically (96 dots per inch).
inline constexpr int kTwipsPerPixel = 15;

struct AtlasVariant {
    /// The program's title: message boxes without a title of their own, and the settings
    /// store's application name.
    const char* programTitle;
    /// Editor units per screen pixel (TPPX, TPPY in Skarp; 1 in the importer).
    double unitsPerPixelX;
    double unitsPerPixelY;
    /// Checkerboard columns and rows of DrawBackground.
    int checkerCells;
    /// Mark text on the atlas and its position: left = atlas width - markFromRight, top =
    /// markTop, editor units.
    const char* markText;
    double markFromRight;
    double markTop;
    /// Edge snapping distance D and the half zone z of snapping to other textures.
    int snapDistance;
    int halfZone;
    /// Inset of the black outlines of the selected box and of the handles, editor units.
    double insetX;
    double insetY;
    /// Whether DoLoad gives the window the keyboard focus.
    bool focusAfterLoad;
    /// Whether dragging writes "(L, T) WxH" to the host's status panel.
    bool dragStatus;
    /// Caption and object name of the settings window.
    const char* settingsCaption;
    const char* settingsName;
};

/// Skarp's main window frmMain: twips.
inline constexpr AtlasVariant kSkarpVariant{"Skarp",
                                            kTwipsPerPixel,
                                            kTwipsPerPixel,
                                            50,
                                            "Skarp",
                                            70.0 * kTwipsPerPixel,
                                            480.0 * kTwipsPerPixel,
                                            45,
                                            22,
                                            15,
                                            15,
                                            true,
                                            false,
                                            "Skarp - Settings",
                                            "frmSettings"};

/// Pitchwright's stadium importer window skarp: screen pixels.
inline constexpr AtlasVariant kImporterVariant{"VORN Pitchwright",
                                               1,
                                               1,
                                               51,
                                               "",
                                               170,
                                               480,
                                               3,
                                               2,
                                               15.0 / kTwipsPerPixel,
                                               15.0 / kTwipsPerPixel,
                                               false,
                                               true,
                                               "Settings",
                                               "skarpSettings"};

} // namespace skarp
