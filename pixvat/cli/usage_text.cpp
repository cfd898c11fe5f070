// The usage line and the five help sections of pixvat, as the program has always printed them
// (their spelling included).
#include "pixvat/cli/CommandLineSettings.h"

#include <ostream>

namespace pixvat {

namespace {

// Printed first by PrintUsage, whatever helpSection is.
constexpr const char* kUsageLine = "Usage: PIXVAT [-options] image/image_list \n\n";

// The default section, printed for 0 and for any number outside 1 to 4, such as -1 or 5.
constexpr const char* kSection0 =
    "general options:\n"
    "\t-h[n]: output different help sections:\n\n"
    "     Section\tCategory\n"
    "\t0\tthis message\n"
    "\t1\tfrequently used options (output format and processing)\n"
    "\t2\tinput format and raw image options\n"
    "\t3\timage processing options\n"
    "\t4\timage arithmetic options\n\n"
    "image lists:\n"
    "  In place of an image file the input can be an image list: a plain text file\n"
    "  naming one 2D image per line. All images must have the same size; they are\n"
    "  stacked into one 3D image with one slice per image. Give -list as well.\n"
    "  Example: pixvat -avi -list list.txt\n"
    "  makes an AVI movie of the images named in list.txt.\n\n";

// kFlipLine through kThresLine are printed by both section 1 and section 3, so an edit to one of
// them changes both sections.
constexpr const char* kFlipLine = "  -flip: Flip\t\t\t\t\t-mirror: Mirror\n";
// Tabs put the second option of a line into a column. Text of a different length before the tabs
// can shift that column.
constexpr const char* kRotateLine =
    "  -rotate <n>: Rotate clockwise\t\t\t-iso: Isotropic rescale\n";
constexpr const char* kCanvasLine = "  -canvas <x y z>: New canvas size\t\t-scale <x y>: Resale\n";
constexpr const char* kRgbLine =
    "  -rgb: Convert to RGB color image\t\t-gray: Convert to gray image\n";
// Like kThresLine, this holds a single option on its line rather than two.
constexpr const char* kIntensityLine =
    "  -intensity <old new>: Modify gray value old to new (no greater than 255)\n";
constexpr const char* kThresLine =
    "  -thres <low high>: Remove pixels with intensities outside the range\n";

// Section 1 lists the output formats, then a subset of the processing options built around the
// shared lines.
void PrintSection1(std::ostream& out) {
    out << "output format:\n"
           "  -gif: Graphics Interchange (GIF)\t\t-bmp: Windows Bitmap (BMP)\n"
           "  -ppm: Portable Color Map (PPM)\t\t-pgm: Portable Gray Map (PGM)\n"
           "  -png: Portable Network Graphics (PNG)\t\t-avw: Analyze Format (HDR)\n"
           "  -tif: Tagged Image File (LZW-TIF)\t\t-raw: Raw Data (RAW) \n"
           "  -ps:  Encapsulated PostScript (PS)\t\t-txt: Text file (TXT)\n"
           "  -avi [n]: AVI movie of framerate n (dft. 15)\t-mit: MIT Format (MIT)\n"
           "  -jpg [q]: JPEG Compliant (JPG) (q: quality 1-99, dft. 85)\n"
           "  -output <filename>: output filename (optional)\n\n"
           "frequently used image processing functions (use -h3 for full):\n"
           "  -info: Image information\t\t\t-crop: Crop to fit the object\n"
        << kFlipLine << kRotateLine << kCanvasLine << kRgbLine
        << "  -byte: Convert to BYTE image\t\t\t-negative: Negative image\n"
        << kIntensityLine << kThresLine << "\n";
}

// Section 2 uses no shared line. It lists the raw image options in the order its text says they
// must be given.
void PrintSection2(std::ostream& out) {
    out << "force input format to be (optional, default by filename extension):\n"
           "  -igif: Graphics Interchange (GIF)\t\t-ibmp: Windows Bitmap (BMP)\n"
           "  -ippm: Protable Color Map (PPM)\t\t-ipgm: Protable Gray Map (PGM)\n"
           "  -ipng: Prtable Network Graphics (PNG)\t\t-ijpg: JPEG Compliant (JPG)\n"
           "  -ips: Encapsulated PostScript (PS)\t\t-itif: Tagged Image File (TIF)\n"
           "  -list: Image list instead of image file as the input \t-imit: MIT Format (MIT)\n"
           "  -iraw <op>: Raw Data (RAW) (must followed by raw image options op)\n\n"
           "raw image options (must be in order):\n"
           "  <x y z>: width height depth\n"
           "  <pixel_type> (0-BYTE, 1-short, 2-ushort, 3-int, 5-float, 6-double)\n"
           "  <BYTE order> (0-Little Endian(Intel, DEC), 1-Big Endian(HP, IBM, SGI))\n"
           "  <RGB_option>: (0-planar, 1-interleaved)\n\n"
           "AVW format options:\n"
           "  -pixdim <x y z>: Set pixel dimension\n\n";
}

// Section 3 shows -i where section 1 shows -info and adds -hist and -noback before the shared
// lines. It then puts -short and -float beside -byte and continues with the filters and
// segmentations.
void PrintSection3(std::ostream& out) {
    out << "image processing options:\n"
           "  -i: Image information\t\t\t\t-crop: Crop to fit the object\n"
           "  -hist: Output histogram\t\t\t-noback: excluding 0 intensities\n"
        << kFlipLine << kRotateLine << kCanvasLine << kRgbLine
        << "  -byte: Convert to BYTE image\t\t\t-short: Convert to short image\n"
           "  -float: Convert to float image\t\t-negative: Negative image\n"
        << kIntensityLine << kThresLine
        << "  -border <left right top bottom front back mirror fillcolor>: Add borders\n"
           "  -contrast <min max>: Set display range and convert to BYTE image\n"
           "  -gaussian [n]: Gaussian Blur with sigma n (dft. 1)\n"
           "  -median [n]: Median Filter with radius n (dft. 1)\n"
           "  -kmean <c>: Dynamic c-class KMeans segmentation of the image\n"
           "  -mkmean <c channel1 channel2 ...>: MultiSpectral Dynamic KMeans\n"
           "  -hmrf <c> [beta]: HMRF-EM c-class segmentation of the image with beta (dft. -1)\n"
           "  -small [n]: Remove small regions (nbPixels < n (dft. 10))\n"
           "  -morphing <nbframes srcpt dstpt srcimage>: Morphing\n"
           "  -mcrop c1 c2 ...:  Multichannel cropping to remove background(0); used "
           "exclusively\n"
           "  -erosion <type width> [height depth] erosion with kernel type\n"
           "  -dilation <type width/radius> [height depth] dilation with kernel type\n"
           "  -opening <type width/radius> [height depth] opening with kernel type\n"
           "  -closing <type width/radius> [height depth] closing with kernel type\n"
           "\ttype: 1 - rectangular; 2 - round (only radius is needed )\n\n";
}

// Section 4 lists the pixel-wise arithmetic, -negative included again, and shares no line with the
// other sections.
void PrintSection4(std::ostream& out) {
    out << "image arithmetic options (pixel-based):\n"
           "  -add <v>: Add v\t\t\t\t-sub <v>: Subtract v\n"
           "  -mul <v>: Times v\t\t\t\t-div <v>: Divid by v\n"
           "  -negative: Negative intensities\t\t-reverse: Reverse intensities\n"
           "  -exp: exp (float image output)\t\t-log: log (float image output)\n"
           "  -iadd <image>: Add image\t\t\t-isub <image>: Subtract image\n"
           "  -imul <image>: Times image\t\t\t-idiv <image>: Divid by image\n"
           "  -average <image>: Average image\t\t-dif <image>: Difference image\n"
           "  -mask <image>: Mask image\t\t\t-superimpose <image>: Superimpose\n\n";
}

} // namespace

// PrintUsage(out, 3) writes kUsageLine, section 3 and the closing hint. PrintUsage(out, 7) writes
// kUsageLine and kSection0 and no hint.
void PrintUsage(std::ostream& out, int helpSection) {
    out << kUsageLine;
    // Any value without its own case reaches default, negative ones included.
    switch (helpSection) {
    case 1:
        PrintSection1(out);
        break;
    case 2:
        PrintSection2(out);
        break;
    case 3:
        PrintSection3(out);
        break;
    case 4:
        PrintSection4(out);
        break;
    default:
        out << kSection0;
        break;
    }
    // The hint follows only sections 1 to 4, the same range the switch gives its own cases.
    if (helpSection >= 1 && helpSection <= 4)
        out << "for more options use -h\n";
    // Flushes so that the whole text is written out before PrintUsage returns, even on a buffered
    // stream.
    out.flush();
}

} // namespace pixvat
