// The import and export commands of Quorl's main dialog, as one call each, so the dialog and
// the batch tool run the same steps.
#pragma once

#include "quorl/QuorlOutput.h"

#include <string>
#include <string_view>

namespace quorl {

class ConversionFilter;
class FSHfile;
class RAVfile;
class RavTools;

/// "Import to rav": reads the RAV file, imports the file through the filter into it and writes
/// the objects back, then frees the RAV data. The command's own messages go to log; the
/// components report through their callbacks. True when every step succeeded.
///
/// Every command here that reads one file and writes another refuses, with a message naming
/// the output and before reading anything, when both paths name the same file.
bool ImportToRav(RAVfile& rav, ConversionFilter& filter, const std::string& ravPath,
                 const std::string& filePath, const OutputCallback& log);

/// "Export from rav": reads the RAV file under a shared lock, exports it through the filter and
/// frees the RAV data. True when both steps succeeded.
bool ExportFromRav(RAVfile& rav, ConversionFilter& filter, const std::string& ravPath,
                   const std::string& filePath, const OutputCallback& log);

/// "Execute": reads the RAV file, moves (RavTools::kMove) or scales (kScale) every vertex by
/// the X, Y and Z boxes' texts as typed (read with BoxValue) and writes it back; any other mode
/// does nothing. A move takes a box without a number as 0; a scale refuses it before the file
/// is read, with "Scale: the box X holds no number; nothing was changed" (the first such box,
/// error flag 1, through the tools' output). True when the file was written.
bool MoveScaleRav(RAVfile& rav, RavTools& tools, const std::string& ravPath, std::string_view x,
                  std::string_view y, std::string_view z, int mode);
/// "Normalize": reads the RAV file and normalises its Q7 objects. True when written.
bool NormalizeRav(RAVfile& rav, RavTools& tools, const std::string& ravPath);
/// "Shader": reads the RAV file and shades (or with -1 restores) its Q7 objects by the darkest
/// shade box's text as typed. A box without a number is refused before the file is read, with
/// "Shade: the box darkest Shade in % holds no number; nothing was changed" (error flag 1).
bool ShadeRav(RAVfile& rav, RavTools& tools, const std::string& ravPath, std::string_view percent);
/// "Import names to rav": reads the RAV file and the FSH directory and runs the names import,
/// which lets go of the RAV file's lock while the user is asked.
bool ImportFshNamesToRav(RAVfile& rav, FSHfile& fsh, RavTools& tools, const std::string& ravPath,
                         const std::string& fshPath);
/// "Create TPL file": reads the FSH directory and writes the TPL layout beside it.
bool CreateTplFromFsh(FSHfile& fsh, RavTools& tools, const std::string& fshPath);

} // namespace quorl
