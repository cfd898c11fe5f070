// The TIFF format's glue to libtiff: its messages passed on as our warnings, and libtiff opened
// on the framework's file.
#pragma once

#include "pixvat/formats/PvImageFile.h"
#include "pixvat/formats/PvTIFFLayout.h"

#include <cstdint>
#include <memory>
#include <string>
#include <tiffio.h>

namespace pixvat::tiff {

/// What libtiff's handlers of one open report to, and what they learn.
struct TiffReport {
    const char* context;
    const char* name;
    const PvImageFile* written = nullptr; // the file being written, whose failure says why
    bool decoding = false;                // pixels are being decoded
    const Layout* layout = nullptr;       // the picture's, once pixels are decoded
    bool failed = false;   // libtiff reported an error, or while decoding that data was lost
    bool repaired = false; // libtiff dropped a tag that decides the pixels for a value of its own
};

/// Passes a message of libtiff's, from its module, on as our warning.
void Pass(const TiffReport& report, const char* module, const std::string& message);

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

/// libtiff's writes go through the file's own, which keep the reason of a failure (and over a
/// new file through its stream, which starts the disk's write-back as it goes and has no
/// descriptor of its own). libtiff asks for the end of the file before every strip it
/// appends, and a seek of the stream writes out what it holds: once the file has shown that it
/// can seek, a seek to where the file already stands is answered without one, so the stream
/// writes in its own large pieces.
struct ClientFile {
    PvStdioImageFile& file;
    std::uint64_t pos = 0, end = 0; // where the file stands and its size, once known
    bool placed = false;            // a seek has succeeded: pos is known
    bool endKnown = false;          // a seek to the end has succeeded: end is known
};

/// libtiff on the open file: read on a duplicate of its descriptor where the stream has one,
/// written (and read without one) through the file itself; null after libtiff's message.
/// libtiff's errors and warnings go to `report`, which must outlive the TIFF.
TiffPtr OpenTiff(ClientFile& client, const char* name, const char* mode, TiffReport& report);

} // namespace pixvat::tiff
