// stadiumsplash: the start-up window, whose one timer tick does the whole start-up.
#pragma once

#include <QWidget>
#include <functional>

class QTimer;

namespace pitchwright {

class vorn;

/// Borderless, centred, 399 x 314 pixels. Two seconds after it is shown, `Timer1` fires once
/// and runs the start-up: main window, plug-in question, project dialog.
class stadiumsplash final : public QWidget {
    Q_OBJECT
public:
    /// mainWindow returns the main window, creating it on its first call; endProgram ends the
    /// program at once with the given code.
    stadiumsplash(std::function<vorn*()> mainWindow, std::function<void(int)> endProgram);

    QTimer* Timer1() const { return m_timer; }
    /// The tick of Timer1: the whole start-up, in order.
    void Timer1_Timer();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<vorn*()> m_mainWindow;
    std::function<void(int)> m_endProgram;
    QTimer* m_timer;
};

} // namespace pitchwright
