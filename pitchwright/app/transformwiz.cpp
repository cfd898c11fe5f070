// The transformation wizard's pages, its part list and the transformation it applies.
#include "pitchwright/app/transformwiz.h"

#include "pitchwright/app/ansiText.h"
#include "platform/Platform.h"
#include "stadium/usedCount.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace pitchwright {

namespace {

// Takes as many names as stadium::usedCount allows from the header's part count and the number of
// stored parts, each converted with fromAnsi; position i in the result is part i.
std::vector<QString> partNames(const stadium::OIFFile& model) {
    std::vector<QString> names;
    const std::size_t parts = stadium::usedCount(model.header.partCount, model.parts.size());
    for (std::size_t i = 0; i < parts; ++i)
        names.push_back(fromAnsi(model.parts[i].name.view()));
    return names;
}

} // namespace

transformwiz::transformwiz(stadium::Project& project, stadium::EditorServices& services,
                           QWidget* parent)
    : WizardFrame("transformwiz", "Stadium Transformation Wizard", "transformationwizard.html",
                  parent),
      m_project(project), m_services(services) {
    // Page 0 introduces the wizard, page 1 holds the options and applies them, and page 2 reports
    // the result.
    QVBoxLayout* p0 = page(0, "Stadium Transformation Wizard");
    p0->addWidget(wizardText("The Stadium Transformation Wizard will guide you through rescaling, "
                             "rotating, translating and/or mirroring your stadium.",
                             this));
    p0->addWidget(wizardText("The tool will keep all UV values in the OIF the same, simply "
                             "changing the coordinates of each vertex in the selected OIF parts.",
                             this));
    p0->addStretch();

    QVBoxLayout* p1 =
        page(1, "Transformation Options", "Choose how you want to transform the model.");
    auto* listLabel = wizardText("&Select the parts you wish to transform.", this);
    m_transformlist = new QListWidget(this);
    m_transformlist->setObjectName("transformlist");
    m_transformlist->setSelectionMode(QAbstractItemView::MultiSelection);
    m_transformlist->setAccessibleName("Select the parts you wish to transform.");
    listLabel->setBuddy(m_transformlist);
    p1->addWidget(listLabel);
    p1->addWidget(m_transformlist, 1);

    // Grid columns: 0 holds the axis, 1, 3 and 5 hold the Scale, Rotate and Translate boxes, 2 and
    // 4 hold the "%" and "degrees" units, and 7 holds the Mirror tick; for example, the Rotate box
    // of Y goes to row 2, column 3, with "degrees" at column 4.
    auto* grid = new QGridLayout;
    const char* axes[3] = {"X", "Y", "Z"};
    const char* columns[4] = {"Scale", "Rotate", "Translate", "Mirror"};
    for (int c = 0; c < 4; ++c)
        grid->addWidget(new QLabel(columns[c], this), 0, 1 + 2 * c);
    // Rows are axes and columns follow Scale, Rotate, Translate; these names are the keys
    // wizardOps::transformBox uses to find a field.
    static const char* const kBoxNames[3][3] = {{"scalex1", "rotatex", "translatex"},
                                                {"scaley1", "rotatey", "translatey"},
                                                {"scalez1", "rotatez", "translatez"}};
    static const char* const kMirrorNames[3] = {"mirrorx", "mirrory", "mirrorz"};
    // A default TransformBoxes gives each box its starting text, looked up by the box's name.
    wizardOps::TransformBoxes initial;
    for (int r = 0; r < 3; ++r) {
        grid->addWidget(new QLabel(axes[r], this), r + 1, 0);
        for (int c = 0; c < 3; ++c) {
            const char* name = kBoxNames[r][c];
            auto* edit = new QLineEdit(
                QString::fromStdString(*wizardOps::transformBox(initial, name)), this);
            edit->setObjectName(name);
            edit->setAccessibleName(QString(columns[c]) + " " + axes[r]);
            grid->addWidget(edit, r + 1, 1 + 2 * c);
            if (c < 2)
                grid->addWidget(new QLabel(c == 0 ? "%" : "degrees", this), r + 1, 2 + 2 * c);
            // Each box is kept with its name, so boxes() can write its text back to the field of
            // the same name.
            m_boxes.emplace_back(name, edit);
        }
        auto* mirror = new QCheckBox(this);
        mirror->setObjectName(kMirrorNames[r]);
        mirror->setAccessibleName(QString("Mirror ") + axes[r]);
        grid->addWidget(mirror, r + 1, 7);
        // The mirror ticks come first in m_ticks; the two flip ticks are added after them.
        m_ticks.emplace_back(kMirrorNames[r], mirror);
    }
    p1->addLayout(grid);
    p1->addWidget(wizardText(
        "The transformation is done in the order: Scale, Rotate, Translate, Mirror.", this));
    p1->addWidget(
        wizardText("Only use when UV image fits whole OIF part image width/height:", this));
    auto* flips = new QHBoxLayout;
    for (const auto& [name, caption] :
         {std::pair{"flipu", "Flip &U"}, std::pair{"flipv", "Flip &V"}}) {
        auto* tick = new QCheckBox(caption, this);
        tick->setObjectName(name);
        tick->setAccessibleName(QString(caption).remove('&'));
        flips->addWidget(tick);
        m_ticks.emplace_back(name, tick);
    }
    flips->addStretch();
    p1->addLayout(flips);
    p1->addWidget(wizardText("Click Next to transform the selected parts.", this));

    QVBoxLayout* p2 =
        page(2, "Transformation finished!", "Transformation applied to selected parts.");
    p2->addWidget(
        wizardText("All parts in the OIF file has now been transformed as instructed.", this));
    p2->addWidget(wizardText("Click Finish to exit the Stadium Transformation Wizard.", this));
    p2->addStretch();

    fillList();
}

// Refills the list from the model with every entry selected and records the part count, which
// followParts compares against later.
void transformwiz::fillList() {
    const std::vector<QString> names = partNames(m_project.oif);
    m_transformlist->clear();
    for (const QString& name : names)
        m_transformlist->addItem(name);
    for (int i = 0; i < m_transformlist->count(); ++i)
        m_transformlist->item(i)->setSelected(true);
    m_filledParts = names.size();
}

bool transformwiz::followParts() {
    // Entries stand for parts by position. A rename leaves every part where it was, so the
    // user's choice stays; only a part added or removed moves them, and the model changes
    // the part count whenever it adds or removes one.
    const std::vector<QString> names = partNames(m_project.oif);
    if (names.size() != m_filledParts) {
        fillList();
        m_refilled = true;
        return true;
    }
    // Only the entries' texts change, and the loop stops at the shorter of the list and the names.
    for (int i = 0; i < m_transformlist->count() && std::size_t(i) < names.size(); ++i)
        m_transformlist->item(i)->setText(names[std::size_t(i)]);
    return false;
}

// Marks the list as refilled even when the new project has as many parts as the old one, so the
// next Next shows the message.
void transformwiz::partsReplaced() {
    fillList();
    m_refilled = true;
}

// Starts from default values and overwrites each field by name; a tick counts as on only when it
// is fully Checked.
wizardOps::TransformBoxes transformwiz::boxes() const {
    wizardOps::TransformBoxes b;
    for (const auto& [name, edit] : m_boxes)
        *wizardOps::transformBox(b, name) = toAnsi(edit->text());
    for (const auto& [name, tick] : m_ticks)
        *wizardOps::transformTick(b, name) = tick->checkState() == Qt::Checked;
    return b;
}

bool transformwiz::dotransform() {
    // The return value is not needed: a count change sets m_refilled, and partsReplaced may
    // already have set it.
    followParts();
    if (m_refilled) {
        // The entries the user chose may now stand for other parts: nothing moves until the
        // user has seen the new list.
        m_refilled = false;
        platform::current().messageBox(
            toAnsi(windowTitle()),
            "The parts of the project changed while this wizard was open, so the list of parts "
            "has been filled again with every part selected. Check which parts to transform, "
            "then click Next again.",
            platform::Icon::Information, platform::Buttons::Ok);
        return false;
    }
    // One flag per list entry, by position, matching the part order partNames gave.
    std::vector<bool> selected;
    for (int i = 0; i < m_transformlist->count(); ++i)
        selected.push_back(m_transformlist->item(i)->isSelected());
    wizardOps::doTransform(m_project.oif, boxes(), selected);
    // The part lists are refreshed before the previews, which are redrawn from the transformed
    // model and the scene.
    m_services.refreshPartsInterface();
    m_services.refreshPreviews(m_project.oif, m_project.scene);
    return true;
}

} // namespace pitchwright
