// The import and export commands of Quorl's main dialog, as one call each, so the dialog and
// the batch tool run the same steps.
#pragma once

#include "quorl/QuorlOutput.h"

#include <string>

namespace quorl {

class ConversionFilter;
class RAVfile;

/// "Import to rav": reads the RAV file, imports the file through the filter into it and writes
/// the objects back, then frees the RAV data. The command's own messages go to log; the
/// components report through their callbacks. True when every step succeeded.
bool ImportToRav(RAVfile& rav, ConversionFilter& filter, const std::string& ravPath,
                 const std::string& filePath, const OutputCallback& log);

/// "Export from rav": reads the RAV file, exports it through the filter and frees the RAV data.
/// True when both steps succeeded.
bool ExportFromRav(RAVfile& rav, ConversionFilter& filter, const std::string& ravPath,
                   const std::string& filePath, const OutputCallback& log);

} // namespace quorl
