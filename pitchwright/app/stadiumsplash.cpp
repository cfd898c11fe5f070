// The start-up window and the start-up steps.
#include "pitchwright/app/stadiumsplash.h"

#include "pitchwright/app/vorn.h"
#include "pitchwright/model/menuOps.h"
#include "platform/Platform.h"
#include "platform/qt/DialogLook.h"
#include "platform/qt/DocumentViewer.h"
#include "stadium/fileOps.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <chrono>

namespace pitchwright {

namespace {

// How long the program, its windows gone, waits after the plug-in's Yes for the opener to say
// that it found no browser. An opener that runs longer shows the page: it runs as long as the
// browser it started.
constexpr std::chrono::seconds kPageWatch{30};

} // namespace

stadiumsplash::stadiumsplash(std::function<vorn*()> mainWindow, std::function<void(int)> endProgram)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint),
      m_mainWindow(std::move(mainWindow)), m_endProgram(std::move(endProgram)),
      m_timer(new QTimer(this)) {
    setObjectName(QStringLiteral("stadiumsplash"));
    setWindowTitle(QStringLiteral("VORN Pitchwright"));
    setFixedSize(399, 314);
    const struct {
        const char* name;
        const char* text;
        int top;
    } labels[] = {{"Label1", "Version 1.2", 250},
                  {"Label2", "02.10.03", 268},
                  {"Label3", "Build 1.2.4", 286}};
    for (const auto& l : labels) {
        auto* label = new QLabel(QString::fromLatin1(l.text), this);
        label->setObjectName(QString::fromLatin1(l.name));
        label->setStyleSheet(QStringLiteral("color: white;"));
        label->setGeometry(20, l.top, 200, 18);
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());

    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(2000);
    connect(m_timer, &QTimer::timeout, this, &stadiumsplash::Timer1_Timer);
    m_timer->start();
}

void stadiumsplash::paintEvent(QPaintEvent*) {
    // The start-up picture: a floodlit pitch under a night sky.
    QPainter painter(this);
    QLinearGradient sky(0, 0, 0, height());
    sky.setColorAt(0, QColor(10, 20, 60));
    sky.setColorAt(0.55, QColor(30, 60, 120));
    sky.setColorAt(0.56, QColor(30, 110, 40));
    sky.setColorAt(1, QColor(20, 80, 30));
    painter.fillRect(rect(), sky);
    painter.setPen(QPen(QColor(230, 240, 230), 2));
    painter.drawLine(40, 200, 359, 200);
    painter.drawEllipse(QPoint(200, 200), 40, 12);
    painter.setPen(Qt::white);
    painter.setFont(platform::derivedFont(font(), true, 24));
    painter.drawText(QRect(0, 50, width(), 50), Qt::AlignCenter,
                     QStringLiteral("VORN Pitchwright"));
    painter.setFont(platform::derivedFont(font(), false, 10));
    painter.drawText(QRect(0, 100, width(), 24), Qt::AlignCenter,
                     QStringLiteral("Stadium editor for VAVU 2003"));
}

void stadiumsplash::Timer1_Timer() {
    m_timer->stop();
    close();

    vorn* window = m_mainWindow();
    window->setWindowState(menuOps::settingOn("Startup", "Maximise") ? Qt::WindowMaximized
                                                                     : Qt::WindowNoState);
    window->show();

    if (menuOps::settingOn("Pitchwright", "Starter")) {
        const auto answer = platform::current().messageBox(
            "Cortona VRML plugin needed",
            "You MUST download and install Cortona VRML plugin before you can use this "
            "program.\r\n\r\nDo you want to download this now?",
            platform::Icon::Question, platform::Buttons::YesNo);
        if (answer == platform::Answer::Yes) {
            // The program ends as the page opens: its windows go at once, and the opener is
            // watched a while longer, so that a page that cannot be shown is told before the
            // end instead of the program just vanishing.
            window->hide();
            stadium::fileOps::setConfig("Pitchwright", "Starter", "0");
            platform::showDocumentThen(nullptr,
                                       menuOps::webPageView(menuOps::WebPage::PluginDownload),
                                       kPageWatch, [end = m_endProgram] { end(0); });
            return;
        }
        stadium::fileOps::setConfig("Pitchwright", "Starter", "0");
    }

    if (menuOps::settingOn("Startup", "NewProj"))
        window->shownew();
}

} // namespace pitchwright
