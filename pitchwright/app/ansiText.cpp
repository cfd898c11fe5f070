// The windows' conversion of model text: the platform's one code-page conversion.
#include "pitchwright/app/ansiText.h"

#include "platform/qt/QtPlatform.h"

namespace pitchwright {

QString fromAnsi(std::string_view text) {
    return platform::shownText(text);
}

std::string toAnsi(const QString& text) {
    return platform::fromQt(text);
}

} // namespace pitchwright
