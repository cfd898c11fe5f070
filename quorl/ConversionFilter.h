// The abstract conversion filter: turns the objects of a loaded RAV file into another file
// format and back.
#pragma once

#include "quorl/QuorlOutput.h"

#include <string>

namespace quorl {

class RAVfile;

/// Base of Quorl's filters. Export reads the loaded RAV data and writes a new file; Import
/// reads a file into the loaded RAV data, which the caller then writes back.
class ConversionFilter : public QuorlOutput {
public:
    ~ConversionFilter() override = default;

    /// Stores the callback and announces "Output from NAME rerooted to this output" (flag 0).
    virtual void SetOutput(OutputCallback callback);
    /// Reads the file into the loaded RAV data; false when nothing could be imported.
    virtual bool Import(const std::string& filePath, RAVfile* rav) = 0;
    /// Writes the loaded RAV data to the file; false when the file could not be written.
    virtual bool Export(const std::string& filePath, RAVfile* rav) = 0;
    /// The filter's name as the filter list shows it.
    virtual const char* GetName() const = 0;
    /// The file chooser's filter string: description and pattern pairs, each ending in "|".
    virtual const char* GetFileMask() const = 0;
    /// Shows the filter's options.
    virtual void Configure() = 0;
};

} // namespace quorl
