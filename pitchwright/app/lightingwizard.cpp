// The lighting wizard's pages, its key filter and the lighting it applies.
#include "pitchwright/app/lightingwizard.h"

#include "pitchwright/app/ansiText.h"
#include "pitchwright/app/keyFilter.h"
#include "pitchwright/model/wizardOps.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace pitchwright {

// The constructor builds three pages, an introduction, the brightness options and a closing page,
// on the frame given the object name, title and help page.
lightingwizard::lightingwizard(stadium::Project& project, std::function<void()> afterLighting,
                               QWidget* parent)
    : WizardFrame("lightingwizard", "Stadium Lighting Wizard", "lightingwizard.html", parent),
      m_project(project), m_afterLighting(std::move(afterLighting)) {
    QVBoxLayout* p0 = page(0, "Stadium Lighting Wizard");
    p0->addWidget(wizardText("The Stadium Lighting Wizard will guide you through adding lighting "
                             "and shadows to your stadium.",
                             this));
    p0->addWidget(wizardText("This is NOT a tool to add actual shadow polygons, but to change the "
                             "vertex colour of your stadium.",
                             this));
    p0->addWidget(wizardText("The tool calculates the distance each vertex is from the origin, "
                             "and using values provided by you as well, it will give vertices "
                             "closest to the origin the most lighting and the those furthest "
                             "away, the least.",
                             this));
    p0->addStretch();
    p0->addWidget(wizardText("The lighting follows the vertex shading of Quorl, the RAV converter "
                             "of the Pitchwright toolset.",
                             this));

    QVBoxLayout* p1 = page(1, "Lighting Options", "Choose the overall brightness.");
    p1->addWidget(wizardText("Define the brightness for the origin (i.e. brightest point).", this));
    auto* grid = new QGridLayout;
    // Each row is a caption, a number box and a "%" sign; the caption's "&" marks the mnemonic and
    // is stripped for the accessible name ("&Origin:" becomes "Origin:"), and the buddy lets that
    // mnemonic focus the box.
    const auto box = [&](int row, const char* caption, const char* name, const char* text) {
        auto* label = new QLabel(caption, this);
        auto* edit = new QLineEdit(text, this);
        edit->setObjectName(name);
        edit->setAccessibleName(QString(caption).remove('&'));
        // These boxes use the wizard's own lighting rule instead of the default numeric key rule.
        installNumericKeyFilter(edit, &wizardOps::lightingKeyFilter);
        label->setBuddy(edit);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        grid->addWidget(new QLabel("%", this), row, 2);
        return edit;
    };
    // Defaults are 80 for the brightest point and 30 for the furthest.
    m_originbox = box(0, "&Origin:", "originbox", "80");
    m_darknessbox = box(1, "&Furthest point:", "darknessbox", "30");
    p1->addLayout(grid);
    p1->addWidget(wizardText("Click Next to apply the lighting.", this));
    p1->addStretch();

    QVBoxLayout* p2 = page(2, "Lighting finished!", "Lighting applied to all vertices");
    p2->addWidget(wizardText(
        "All vertices in the OIF file has now been applied with the lighting required.", this));
    p2->addWidget(wizardText("Click Finish to exit the Stadium Lighting Wizard.", this));
    p2->addStretch();
}

void lightingwizard::applylighting() {
    // Only the Origin box's text is handed over, converted to ANSI; parsing and checking the value
    // happen in wizardOps::applyLighting.
    wizardOps::applyLighting(m_project.oif, toAnsi(m_originbox->text()));
    // The callback may be empty, and calling an empty std::function throws, hence the check.
    if (m_afterLighting)
        m_afterLighting();
}

} // namespace pitchwright
