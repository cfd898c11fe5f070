/*
 * Splits a command line at blanks and tabs outside double quotes and drops the quotes; backslashes
 * are kept as they are, so `a"b c"d` gives the one argument `ab cd`.
 */
#include "platform/process/CommandLine.h"

namespace platform {

std::vector<std::string> splitCommandLine(std::string_view commandLine) {
    std::vector<std::string> parts;
    std::string current;
    bool inQuotes = false;
    bool haveToken = false;
    for (const char c : commandLine) {
        if (c == '"') {
            inQuotes = !inQuotes;
            // A quote alone counts as a token, so `""` gives an empty argument.
            haveToken = true;
        } else if ((c == ' ' || c == '\t') && !inQuotes) {
            // Runs of blanks add no empty arguments.
            if (haveToken)
                parts.push_back(std::move(current));
            current.clear();
            haveToken = false;
        } else {
            current.push_back(c);
            haveToken = true;
        }
    }
    if (haveToken)
        parts.push_back(std::move(current));
    return parts;
}

} // namespace platform
