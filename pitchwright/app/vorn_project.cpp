// The main window's project operations: the project dialog, project creation, the view setup,
// the selection window's place and the parts interface refresh.
#include "pitchwright/app/ansiText.h"
#include "pitchwright/app/transformwiz.h"
#include "pitchwright/app/twips.h"
#include "pitchwright/app/vorn.h"
#include "pitchwright/app/vornnewproj.h"
#include "pitchwright/app/vornoifform.h"
#include "pitchwright/app/vornselectobj.h"
#include "pitchwright/model/menuOps.h"
#include "platform/Platform.h"
#include "stadium/ProjectCreation.h"
#include "stadium/usedCount.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>

namespace pitchwright {

void vorn::shownew() {
    // Each showing is a new dialog: "Project1" and the first base entry again.
    vornnewproj dialog([this](int thebig, const std::string& name) { createnew(thebig, name); },
                       this);
    dialog.projectbox()->selectAll();
    dialog.exec();
}

void vorn::createnew(int thebig, const std::string& theprojectname) {
    // A busy pointer while the project is made: unpacking a stadium takes a while. Questions
    // and the window of a wait for another creation show the arrow over it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto made = createProject(m_state.project, thebig, theprojectname, m_services);
    QApplication::restoreOverrideCursor();
    // A project that could not be made has said why; the open one stays as it was.
    if (!made)
        return;
    m_state.projectExists = true;
    // Another project's parts, even as many as before: the wizard's entries name none of them.
    if (m_transformWizard)
        m_transformWizard->partsReplaced();
    setWindowTitle(QStringLiteral("VORN Pitchwright - [design] - [") +
                   fromAnsi(m_state.project.name) + QStringLiteral("]"));
    enableProjectItems();
    loadviews();
    showselectobj();
    if (menuOps::settingOn("Pitchwright", "OIFEditor"))
        oifEditor()->show();
}

void vorn::loadviews() {
    if (!menuOps::settingOn("Pitchwright", "Previews"))
        return;
    m_state.previewViews = loadviewsCameras();
    refreshPreviews(m_state.project.oif, m_state.project.scene);
    if (m_previews)
        m_previews->showViews();
}

void vorn::showselectobj() {
    vornselectobj* window = selectObj();
    window->setGeometry(0, 0, twipsToPixels(1850), twipsToPixels(9500));
    window->show();
}

void vorn::refreshPartsInterface(const stadium::OIFFile& model) {
    vornselectobj* list = selectObj();
    list->selectionReady = false;
    vornoifform* editor = oifEditor();
    editor->clearPartLists();
    platform::current().progressShow("Loading OIF parts interface...");

    QListWidget* box = list->objectbox();
    box->clear();
    const std::size_t count = stadium::usedCount(model.header.partCount, model.parts.size());
    QStringList names;
    names.reserve(static_cast<qsizetype>(count));
    for (std::size_t i = 0; i < count; ++i)
        names << fromAnsi(model.parts[i].name.view());
    box->addItems(names);
    for (const auto& name : names)
        editor->addPartEntry(name);
    box->selectAll();

    if (count != 0)
        box->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    editor->finishPartList(static_cast<int>(count));

    list->selectionReady = true;
    // The transformation wizard's list stands for the parts by position: it follows parts
    // added or removed.
    if (m_transformWizard)
        m_transformWizard->followParts();
    platform::current().progressHide();
}

} // namespace pitchwright
