// The options dialog's pages, groups and buttons over the options table.
#include "pitchwright/app/VORNOptions.h"

#include "pitchwright/app/boxText.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace pitchwright {

// The dialog builds its tabs, groups and controls from the option control table. It keeps
// perspectiveSwitch so that every Apply can pass it on.
VORNOptions::VORNOptions(std::function<void()> perspectiveSwitch, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_perspectiveSwitch(std::move(perspectiveSwitch)) {
    setObjectName("VORNOptions");
    setWindowTitle("Options");
    setModal(true);
    auto* tabs = new QTabWidget(this);
    tabs->setObjectName("OptionsTab");

    // Pages and groups in table order; each group a box of its controls.
    std::map<std::string, QVBoxLayout*> pages;
    std::map<std::string, QFormLayout*> groups;
    // A page is created the first time its name appears in the table, so the tab order follows
    // first appearance. Later controls with the same page name join that page.
    for (const optionsOps::OptionControl& c : optionsOps::optionControls()) {
        if (!pages.count(c.page)) {
            auto* page = new QWidget(tabs);
            pages[c.page] = new QVBoxLayout(page);
            tabs->addTab(page, c.page);
        }
        // The key joins the page and the group, so two pages that use the same group name get
        // separate boxes.
        const std::string groupKey = std::string(c.page) + "|" + c.group;
        if (!groups.count(groupKey)) {
            auto* box = new QGroupBox(c.group, this);
            groups[groupKey] = new QFormLayout(box);
            pages[c.page]->addWidget(box);
        }
        // Each control is stored by its name in m_checks or m_texts. values() and the loading
        // below work only through those two maps.
        if (c.checkBox) {
            auto* check = new QCheckBox(c.caption, this);
            check->setObjectName(c.name);
            groups[groupKey]->addRow(check);
            m_checks[c.name] = check;
        } else {
            auto* label = new QLabel(c.caption, this);
            auto* edit = new QLineEdit(this);
            edit->setObjectName(c.name);
            edit->setAccessibleName(c.caption);
            label->setBuddy(edit);
            groups[groupKey]->addRow(label, edit);
            m_texts[c.name] = edit;
        }
    }
    // The note sits on the Windows page below its groups, ahead of the stretch added next.
    pages["&Windows"]->addWidget(
        new QLabel("(*) denotes setting will only reset on program restart", this));
    // The stretch keeps each page's groups at the top when the tabs are taller than their content.
    for (auto& [name, page] : pages)
        page->addStretch();

    auto* cmdOK = new QPushButton("OK", this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setDefault(true);
    auto* cmdCancel = new QPushButton("Cancel", this);
    cmdCancel->setObjectName("cmdCancel");
    auto* cmdApply = new QPushButton("Apply", this);
    cmdApply->setObjectName("cmdApply");
    auto* bar = new QHBoxLayout;
    bar->addStretch();
    bar->addWidget(cmdOK);
    bar->addWidget(cmdCancel);
    bar->addWidget(cmdApply);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addLayout(bar);
    connect(cmdApply, &QPushButton::clicked, this, &VORNOptions::cmdApply_Click);
    // OK applies the values and then closes. Cancel closes without applying, but anything applied
    // earlier with Apply stays.
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        cmdApply_Click();
        accept();
    });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Loaded values fill the controls by name. "1" ticks a check box and any other value clears
    // it. A name with no control is ignored.
    for (const auto& [name, value] : optionsOps::loadOptions()) {
        if (m_checks.count(name))
            m_checks[name]->setChecked(value == "1");
        else if (m_texts.count(name))
            showInBox(m_texts[name], QString::fromStdString(value));
    }
}

// values() writes every check box as "1" or "0" and every edit as its text, keyed by control name.
// Each control therefore gives one value, whether or not it was changed.
optionsOps::OptionValues VORNOptions::values() const {
    optionsOps::OptionValues v;
    for (const auto& [name, check] : m_checks)
        v[name] = std::string(check->isChecked() ? "1" : "0");
    for (const auto& [name, edit] : m_texts)
        v[name] = edit->text().toStdString();
    return v;
}

void VORNOptions::cmdApply_Click() {
    optionsOps::applyOptions(values(), m_perspectiveSwitch);
}

} // namespace pitchwright
