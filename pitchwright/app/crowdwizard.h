// crowdwizard: the Crowd Building Wizard, five pages that fill blocks of a stand with crowd rows.
#pragma once

#include "stadium/CrowdWizardModel.h"
#include "stadium/EditorServices.h"
#include "stadium/Project.h"
#include "stadium/mdl3DS.h"

#include <QWidget>
#include <array>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace pitchwright {

/// The wizard window (not modal). Next on the options page makes the crowds in the project;
/// "&Finished", or closing after crowds were made, refreshes the part lists and the previews.
class crowdwizard final : public QWidget {
    Q_OBJECT
public:
    crowdwizard(stadium::Project& project, stadium::EditorServices& services,
                stadium::mdl3DS::Model3DS& model, QWidget* parent = nullptr);

    /// Creates the crowds from the pages' contents; false when the row options were refused.
    bool makecrowds();
    /// The pages' contents as the crowd maker reads them.
    stadium::CrowdWizard::CrowdWizardPages pages() const;
    int currentPage() const;
    bool finished() const { return m_finished; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void nextClicked();
    void backClicked();
    void helpClicked();
    void getfileClicked();
    void polyfromClicked(int index);
    void rowoptionClicked();
    void applyPage1Rule(int index);
    QWidget* titledPage(int page, const QString& title, const QString& subtitle);

    stadium::Project& m_project;
    stadium::EditorServices& m_services;
    stadium::mdl3DS::Model3DS& m_model;
    bool m_finished = false;
    bool m_madeCrowds = false;

    QStackedWidget* m_maintab = nullptr;
    QPushButton *m_helpbut = nullptr, *m_backbut = nullptr, *m_nextbut = nullptr,
                *m_cancelbut = nullptr, *m_getfile = nullptr;
    std::array<QRadioButton*, 2> m_polyfrom{}, m_rowoption{}, m_venuebutton{};
    QLineEdit *m_file3dsname = nullptr, *m_rowheight = nullptr, *m_noofrows = nullptr,
              *m_crowdspacing = nullptr;
    std::array<QLineEdit*, 4> m_xbox{}, m_ybox{}, m_zbox{};
};

} // namespace pitchwright
