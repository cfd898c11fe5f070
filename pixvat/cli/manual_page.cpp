// pixvat's manual page, written from the same help sections that -h0 to -h4 print, so the two
// never disagree.
#include "pixvat/cli/manual_page.h"

#include "pixvat/cli/CommandLineSettings.h"
#include "pixvat/formats/PvReadBudget.h"

#include <ostream>
#include <sstream>
#include <string>

namespace pixvat {

namespace {

// The sections' own titles, as section 0's table names them.
constexpr const char* kSectionTitles[] = {
    "General options and image lists (-h0)",
    "Frequently used options: output format and processing (-h1)",
    "Input format and raw image options (-h2)",
    "Image processing options (-h3)",
    "Image arithmetic options (-h4)",
};

// One line of help text for roff's no-fill mode: tabs become the blanks up to the next stop of
// eight columns, as a terminal shows them (roff's own stops lie elsewhere); characters roff
// would read as requests, escapes or typographic dashes and quotes are escaped.
std::string roffLine(const std::string& line) {
    // Columns count characters of the input line, not of the output, so an escaped character such
    // as "-" (written as "\-") still takes one column and tabs land where a terminal puts them.
    std::string out;
    std::size_t column = 0;
    for (const char c : line) {
        if (c == '\t') {
            // Blanks fill up to the next multiple of eight: at column 3 a tab adds 8 - 3 = 5
            // blanks and moves to column 8, while at column 8 it adds a full 8.
            const std::size_t blanks = 8 - column % 8;
            out.append(blanks, ' ');
            column += blanks;
            continue;
        }
        ++column;
        switch (c) {
        case '\\':
            out += "\\e";
            break;
        case '-':
            out += "\\-";
            break;
        case '\'':
            out += "\\(aq";
            break;
        case '`':
            out += "\\(ga";
            break;
        default:
            out += c;
        }
    }
    // Trailing blanks are dropped, including those a final tab produced, so no line of the page
    // ends in spaces.
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    // A line that starts with "." or "'" would be a request.
    if (!out.empty() && (out.front() == '.' || out.front() == '\''))
        out.insert(0, "\\&");
    return out;
}

// The text of one help section without the usage line that starts every section and the blank
// line after it.
std::string sectionText(int section) {
    // PrintUsage writes into a string, so the help sections are rendered by the same code the -h
    // options use.
    std::ostringstream text;
    PrintUsage(text, section);
    const auto all = text.str();
    // find('\n') finds the end of the usage line, and find_first_not_of then skips it and every
    // blank line after it: "Usage ...\n\nOptions" starts at "O". With no newline at all, or
    // nothing after the newlines, start is npos and the section is empty.
    const auto start = all.find_first_not_of('\n', all.find('\n'));
    return start == std::string::npos ? std::string() : all.substr(start);
}

} // namespace

// Everything goes to one stream in order: the page header and description, the five help sections
// as no-fill blocks, then the exit statuses and examples.
void WriteManualPage(std::ostream& out) {
    // The read bound comes from the PvReadBudget constants, so the page follows them. The floor is
    // shifted down by 20 bits to whole MiB, which truncates: a floor of 96 << 20 bytes prints 96.
    out << ".TH PIXVAT 1 \"\" \"Pitchwright toolset\" \"User Commands\"\n"
           ".SH NAME\n"
           "pixvat \\- convert and process 2D and 3D images\n"
           ".SH SYNOPSIS\n"
           ".B pixvat\n"
           "[\\fI\\-options\\fR] \\fIimage\\fR|\\fIimage_list\\fR\n"
           ".SH DESCRIPTION\n"
           "PIXVAT reads a 2D or 3D image (BMP, PGM, PPM, GIF, JPEG, PNG, TIFF, Encapsulated "
           "PostScript, MIT, Analyze, TXT or raw data), applies the steps its options select in "
           "the order they first appear, and writes the result in the format an output option "
           "chooses.\n"
           ".PP\n"
           "Without \\fB\\-output\\fR the result goes into the current folder under the input's "
           "file name, its extension changed only by a format option: "
           "\\fBpixvat \\-negative photo.jpg\\fR replaces \\fIphoto.jpg\\fR itself. "
           "Name the result with \\fB\\-output\\fR to keep the input.\n"
           ".PP\n"
           "The sections below are the help texts that \\fBpixvat \\-h0\\fR to "
           "\\fBpixvat \\-h4\\fR print; the \\fB\\-i\\fR of section 3 is the option "
           "\\fB\\-info\\fR. Options are written with one dash, as listed: pixvat has no "
           "\\fB\\-\\-help\\fR.\n"
           ".PP\n"
           "What a read may take is bounded by the size of its file: "
        << kReadBytesPerFileByte << " bytes for each byte of the file, and at least "
        << (kReadFloorBytes >> 20)
        << " MiB whatever its size, in which a blank A3 page at 600 dpi stored in a few hundred "
           "bytes of Group 4 reads with room to spare. The bound counts what the read "
           "allocates, the image as its rows become it (a 1\\-bit palette pixel is three bytes "
           "of a colour image) and the libraries' buffers (the coefficient buffer of a "
           "progressive JPEG file), and each pass of decoding over them (each scan of a "
           "progressive JPEG file passes over its coefficients). It is checked before the "
           "memory is taken and before decoding starts, each JPEG scan before it is decoded; "
           "a file beyond it is refused with a warning that the image \"is larger than the "
           "file!\" and exit status 255. Formats that store their pixels uncompressed (BMP, "
           "PGM, PPM, MIT, Analyze, raw data, TXT, Encapsulated PostScript) must hold them in "
           "the file, which keeps them far below the bound. The images of an image list and "
           "the volume made of them are held together to the bound of one read of all their "
           "files.\n"
           ".SH OPTIONS\n";
    // The bound of 5 must match the five entries of kSectionTitles, which are indexed by section.
    // Each section gets a .SS heading and sits between .nf and .fi, so its lines keep their
    // layout.
    for (int section = 0; section < 5; ++section) {
        out << ".SS \"" << roffLine(kSectionTitles[section]) << "\"\n.nf\n";
        std::istringstream lines(sectionText(section));
        std::string line;
        // Each line passes through roffLine on its own. A last line without a newline is still
        // written, and a blank line comes out as an empty line.
        while (std::getline(lines, line))
            out << roffLine(line) << '\n';
        out << ".fi\n";
    }
    // The statuses 0 and 255 are written here as literal text, not taken from kExitOk and
    // kExitFailure, so this text has to change if those constants change.
    out << ".SH \"EXIT STATUS\"\n"
           ".TP\n"
           ".B 0\n"
           "Success; a help text (\\fBpixvat\\fR without arguments, \\fB\\-h\\fR, "
           "\\fB\\-h0\\fR to \\fB\\-h4\\fR); no processing chosen (\"No process was "
           "chosen, nothing to do!\").\n"
           ".TP\n"
           ".B 255\n"
           "Any failure: an unknown option, \\fB\\-\\-help\\fR among them (\"Unknown option: "
           "\\-\\-help\"); a missing input or option argument, answered with the usage text; "
           "an input format that cannot be told; an input that cannot be read or whose read "
           "would take more than its size allows, a size that cannot be made, a write that "
           "fails. A failed write leaves the old file.\n"
           ".SH EXAMPLES\n"
           ".nf\n"
           "pixvat \\-output out.png \\-png in.jpg\n"
           "pixvat \\-info scan.tif\n"
           "pixvat \\-avi \\-list list.txt\n"
           ".fi\n"
           ".SH \"SEE ALSO\"\n"
           ".BR pitchwright (1),\n"
           ".BR skarp (1),\n"
           ".BR quorl (1)\n";
}

} // namespace pixvat
