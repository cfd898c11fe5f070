// The Crowd Building Wizard's pages, buttons and their rules.
#include "pitchwright/app/crowdwizard.h"

#include "pitchwright/app/ansiText.h"
#include "pitchwright/app/boxText.h"
#include "pitchwright/app/twips.h"
#include "pitchwright/model/menuOps.h"
#include "platform/Platform.h"
#include "platform/qt/DialogLook.h"
#include "platform/qt/DocumentViewer.h"
#include "platform/qt/WindowPlacement.h"
#include "stadium/fileOps.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <filesystem>

namespace pitchwright {

namespace {

// Index of the "Crowds created!" page, the last one added to the stack. Next pressed on it
// finishes the wizard, and reaching it turns Next into Finished.
constexpr int kLastPage = 4;
const char* const kTitle = "Crowd Building Wizard";

QLabel* wrapped(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

// A text box with its caption as label buddy (and as the name a screen reader says).
QLineEdit* box(const QString& name, const QString& accessible, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setAccessibleName(accessible);
    return edit;
}

// The object name joins the group name and the index, e.g. "polyfrom_1". The button is not put
// into any group here.
QRadioButton* option(const QString& name, int index, const QString& caption, QWidget* parent) {
    auto* button = new QRadioButton(caption, parent);
    button->setObjectName(name + "_" + QString::number(index));
    return button;
}

} // namespace

// Builds the five pages in stack order, wires the bottom bar, and only then loads the saved crowd
// settings. That last step replaces the default texts given to the row boxes below.
crowdwizard::crowdwizard(stadium::Project& project, stadium::EditorServices& services,
                         stadium::mdl3DS::Model3DS& model, QWidget* parent)
    : QWidget(parent,
              platform::ownedWindowFlags(Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                                         Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint)),
      m_project(project), m_services(services), m_model(model) {
    setObjectName("crowdwizard");
    setWindowTitle(kTitle);
    // A close that closeEvent accepts deletes the widget. Qt defers that deletion to the event
    // loop, so the code after close() in nextClicked still runs on a live object.
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    // The fixed size is given in twips, 1440 to the inch, and converted to pixels for this screen.
    setFixedSize(twipsToPixels(7575), twipsToPixels(5280));

    // The order of the addWidget calls below fixes each page's index, 0 to 4. currentPage,
    // nextClicked and backClicked all work with these numbers.
    m_maintab = new QStackedWidget(this);
    m_maintab->setObjectName("maintab");

    // Page 0: the welcome.
    auto* page0 = new QWidget;
    {
        auto* layout = new QVBoxLayout(page0);
        auto* title = new QLabel(kTitle, page0);
        title->setObjectName("thetitle_0");
        title->setFont(platform::derivedFont(title->font(), true, title->font().pointSizeF() + 4));
        layout->addWidget(title);
        auto* rule = new QFrame(page0);
        rule->setFrameShape(QFrame::HLine);
        layout->addWidget(rule);
        layout->addWidget(wrapped("The Crowd Building Wizard will guide you through filling your "
                                  "stadium with crowd polygons.",
                                  page0));
        layout->addWidget(wrapped("It will automatically generate polygons to avoid tedious "
                                  "repetition creating of crowds.  Furthermore, it will improve "
                                  "randomisation of the crowd and the crowd texture should not "
                                  "stretch.",
                                  page0));
        layout->addStretch();
        layout->addWidget(
            wrapped("Inspired by the crowd generator of the VAVU stadium community.", page0));
        layout->addWidget(
            wrapped("Crowd fixing and texture coordinates: the Pitchwright team.", page0));
    }
    m_maintab->addWidget(page0);

    // Page 1: where the blocks come from.
    auto* page1 = titledPage(1, "Defining the block coordinates",
                             "Choosing how you want to enter the block coordinates");
    {
        // The cast holds because titledPage always gives its page a QVBoxLayout.
        auto* layout = static_cast<QVBoxLayout*>(page1->layout());
        layout->addWidget(wrapped("How would you like to define the plane(s) for which you would "
                                  "like to fill with crowd polygons?",
                                  page1));
        m_polyfrom[0] = option("polyfrom", 0, "From file", page1);
        m_polyfrom[1] = option("polyfrom", 1, "Manually", page1);
        // From file is checked by default, so Next on page 1 stays disabled until the box names an
        // existing file.
        m_polyfrom[0]->setChecked(true);
        auto* row = new QHBoxLayout;
        row->addWidget(m_polyfrom[0]);
        m_file3dsname = box("file3dsname", "3DS file", page1);
        // Disabled, so the path can only arrive through getfileClicked's open dialog and is never
        // typed.
        m_file3dsname->setEnabled(false);
        row->addWidget(m_file3dsname, 1);
        m_getfile = new QPushButton("...", page1);
        m_getfile->setObjectName("getfile");
        m_getfile->setAccessibleName("Browse 3DS file");
        row->addWidget(m_getfile);
        layout->addLayout(row);
        layout->addWidget(m_polyfrom[1]);
        layout->addStretch();
        // The group ids equal the array indices, so idClicked hands polyfromClicked 0 for From
        // file and 1 for Manually.
        auto* group = new QButtonGroup(page1);
        group->addButton(m_polyfrom[0], 0);
        group->addButton(m_polyfrom[1], 1);
        connect(group, &QButtonGroup::idClicked, this, &crowdwizard::polyfromClicked);
        connect(m_getfile, &QPushButton::clicked, this, &crowdwizard::getfileClicked);
    }
    m_maintab->addWidget(page1);

    // Page 2: the typed corners, Top Left and Top Right above Bottom Left and Bottom Right.
    auto* page2 = titledPage(2, "Defining the plane",
                             "Enter the 3D Coordinates which defines the plane that you would "
                             "like filled with crowds.");
    {
        auto* layout = static_cast<QVBoxLayout*>(page2->layout());
        layout->addWidget(
            wrapped("Define the plane and how the crowd polygons should be created.", page2));
        auto* grid = new QGridLayout;
        // Each corner's index picks its slot in m_xbox, m_ybox and m_zbox and the suffix of its
        // box names. The slots run 0 Bottom Left, 1 Bottom Right, 2 Top Right, 3 Top Left, while
        // row and column only place the group in the grid. For example, Top Right fills slot 2
        // with xbox_2, ybox_2 and zbox_2 and sits in row 0, column 1.
        const struct {
            int index;
            const char* caption;
            int row, column;
        } corners[] = {{3, "Top Left", 0, 0},
                       {2, "Top Right", 0, 1},
                       {0, "Bottom Left", 1, 0},
                       {1, "Bottom Right", 1, 1}};
        for (const auto& c : corners) {
            auto* group = new QGroupBox(c.caption, page2);
            auto* form = new QHBoxLayout(group);
            // Makes one labelled box in the corner's group. Its accessible name joins caption and
            // axis, e.g. "Top Left X", and the "&" before the axis lets the label's mnemonic move
            // focus into its buddy box.
            const auto add = [&](const char* axis, const char* name) {
                auto* label = new QLabel(QString("&") + axis, group);
                auto* edit = box(QString(name) + "_" + QString::number(c.index),
                                 QString(c.caption) + " " + axis, group);
                label->setBuddy(edit);
                form->addWidget(label);
                form->addWidget(edit);
                return edit;
            };
            const auto i = static_cast<std::size_t>(c.index);
            m_xbox[i] = add("X", "xbox");
            m_ybox[i] = add("Y", "ybox");
            m_zbox[i] = add("Z", "zbox");
            grid->addWidget(group, c.row, c.column);
        }
        layout->addLayout(grid);
        layout->addStretch();
    }
    m_maintab->addWidget(page2);

    // Page 3: the options.
    auto* page3 = titledPage(3, "Crowd Options", "Defining how you want to create your crowds");
    {
        auto* layout = static_cast<QVBoxLayout*>(page3->layout());
        auto* heightRow = new QHBoxLayout;
        auto* heightLabel = new QLabel("Row &height defines how high each row should be.", page3);
        m_rowheight = box("rowheight", "Row height", page3);
        // The default shown is overwritten at the end of the constructor by showInBox with the
        // saved row height.
        m_rowheight->setText("300.00");
        heightLabel->setBuddy(m_rowheight);
        heightRow->addWidget(heightLabel, 1);
        heightRow->addWidget(m_rowheight);
        layout->addLayout(heightRow);

        layout->addWidget(new QLabel("Number of rows", page3));
        m_rowoption[0] = option("rowoption", 0, "&Fixed", page3);
        m_rowoption[1] = option("rowoption", 1, "Calculate by crowd &spacing", page3);
        // Spacing is checked by default, so only the spacing box is editable. This matches
        // rowoptionClicked, which keeps just the chosen option's box enabled.
        m_rowoption[1]->setChecked(true);
        m_noofrows = box("noofrows", "Number of rows", page3);
        m_noofrows->setText("10");
        m_noofrows->setEnabled(false);
        m_crowdspacing = box("crowdspacing", "Crowd spacing", page3);
        m_crowdspacing->setText("150.00");
        auto* rows = new QGridLayout;
        rows->addWidget(m_rowoption[0], 0, 0);
        rows->addWidget(m_noofrows, 0, 1);
        rows->addWidget(m_rowoption[1], 1, 0);
        rows->addWidget(m_crowdspacing, 1, 1);
        layout->addLayout(rows);
        // Ids 0 for Fixed and 1 for spacing match the array indices that pages() reads as
        // rowoption.
        auto* rowGroup = new QButtonGroup(page3);
        rowGroup->addButton(m_rowoption[0], 0);
        rowGroup->addButton(m_rowoption[1], 1);
        connect(rowGroup, &QButtonGroup::idClicked, this, &crowdwizard::rowoptionClicked);

        layout->addWidget(new QLabel("Is the crowd home or away?", page3));
        // These have no click handler. pages() reads which one is checked, and the constructor's
        // last line checks one from the saved settings.
        m_venuebutton[0] = option("venuebutton", 0, "H&ome", page3);
        m_venuebutton[1] = option("venuebutton", 1, "A&way", page3);
        auto* venue = new QHBoxLayout;
        venue->addWidget(m_venuebutton[0]);
        venue->addWidget(m_venuebutton[1]);
        venue->addStretch();
        layout->addLayout(venue);
        layout->addWidget(new QLabel("Click Next to create the crowds.", page3));
        layout->addStretch();
    }
    m_maintab->addWidget(page3);

    // Page 4: done.
    auto* page4 = titledPage(4, "Crowds created!", "Crowds imported to current project OIF file.");
    {
        auto* layout = static_cast<QVBoxLayout*>(page4->layout());
        layout->addWidget(wrapped("The defined plane has now been filled with crowds.  The project "
                                  "OIF file has been updated automatically.",
                                  page4));
        layout->addWidget(wrapped("The crowds can be seen in the parts with texture rwa0, rwa1, "
                                  "rwa2, rwa3, rwh0, rwh1, rwh2 or rwh3. ('a' for away, 'h' for "
                                  "home)",
                                  page4));
        layout->addWidget(wrapped("Click Back if you wish to create more crowds.", page4));
        layout->addStretch();
    }
    m_maintab->addWidget(page4);

    // The bar along the bottom.
    const auto button = [this](const char* name, const char* caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        return b;
    };
    m_helpbut = button("helpbut", "&Help");
    m_backbut = button("backbut", "<  &Back");
    m_nextbut = button("nextbut", "&Next  >");
    m_cancelbut = button("cancelbut", "&Cancel");
    // The wizard starts on page 0, where there is nothing to go back to.
    m_backbut->setEnabled(false);
    auto* bar = new QHBoxLayout;
    bar->addWidget(m_helpbut);
    bar->addStretch();
    bar->addWidget(m_backbut);
    bar->addWidget(m_nextbut);
    bar->addWidget(m_cancelbut);
    auto* main = new QVBoxLayout(this);
    main->addWidget(m_maintab, 1);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    main->addWidget(line);
    main->addLayout(bar);
    connect(m_helpbut, &QPushButton::clicked, this, &crowdwizard::helpClicked);
    connect(m_backbut, &QPushButton::clicked, this, &crowdwizard::backClicked);
    connect(m_nextbut, &QPushButton::clicked, this, &crowdwizard::nextClicked);
    // Cancel goes through closeEvent, which asks for confirmation unless the wizard has finished.
    connect(m_cancelbut, &QPushButton::clicked, this, &QWidget::close);

    // The saved options; "Calculate by crowd spacing" stays selected at every start.
    const auto settings = stadium::CrowdWizard::loadCrowdWizardSettings();
    showInBox(m_rowheight, QString::fromStdString(settings.rowheight));
    showInBox(m_noofrows, QString::fromStdString(settings.noofrows));
    showInBox(m_crowdspacing, QString::fromStdString(settings.crowdspacing));
    // The saved home flag picks Home (index 0), otherwise Away (index 1). That is the same index
    // pages() reports as venuebutton.
    m_venuebutton[settings.home ? 0 : 1]->setChecked(true);
}

// Creates a page without a parent; adding it to m_maintab later reparents it. It carries the bold
// title, a word-wrapped subtitle and a rule, named with the page number, e.g. "thetitle_3", in the
// QVBoxLayout that callers cast back and extend.
QWidget* crowdwizard::titledPage(int page, const QString& title, const QString& subtitle) {
    auto* widget = new QWidget;
    auto* layout = new QVBoxLayout(widget);
    auto* titleLabel = new QLabel(title, widget);
    titleLabel->setObjectName("thetitle_" + QString::number(page));
    titleLabel->setFont(platform::derivedFont(titleLabel->font(), true));
    auto* subtitleLabel = new QLabel(subtitle, widget);
    subtitleLabel->setObjectName("subtitle_" + QString::number(page));
    subtitleLabel->setWordWrap(true);
    layout->addWidget(titleLabel);
    layout->addWidget(subtitleLabel);
    auto* rule = new QFrame(widget);
    rule->setFrameShape(QFrame::HLine);
    layout->addWidget(rule);
    return widget;
}

int crowdwizard::currentPage() const {
    return m_maintab->currentIndex();
}

// Copies every control into the model's page record. Typed values go through toAnsi, so characters
// Windows-1252 lacks arrive as "?". The corner slots keep the order set by the corners table.
stadium::CrowdWizard::CrowdWizardPages crowdwizard::pages() const {
    stadium::CrowdWizard::CrowdWizardPages p;
    p.polyfrom = m_polyfrom[1]->isChecked() ? 1 : 0;
    p.file3dsname = m_file3dsname->text().toStdString(); // a path: UTF-8 as the file system has it
    for (std::size_t i = 0; i < 4; ++i) {
        p.xbox[i] = toAnsi(m_xbox[i]->text());
        p.ybox[i] = toAnsi(m_ybox[i]->text());
        p.zbox[i] = toAnsi(m_zbox[i]->text());
    }
    p.rowheight = toAnsi(m_rowheight->text());
    p.noofrows = toAnsi(m_noofrows->text());
    p.crowdspacing = toAnsi(m_crowdspacing->text());
    p.rowoption = m_rowoption[0]->isChecked() ? 0 : 1;
    p.venuebutton = m_venuebutton[0]->isChecked() ? 0 : 1;
    return p;
}

// Only success sets m_madeCrowds, and nothing clears it again. That way a later cancel still
// refreshes the lists and previews for crowds made earlier, even after a failed second attempt.
bool crowdwizard::makecrowds() {
    const auto made = stadium::CrowdWizard::createCrowds(m_project, pages(), m_model);
    if (made)
        m_madeCrowds = true;
    return made.has_value();
}

// Next on page 1 is allowed for Manually (index 1), or when the box names an existing regular
// file. The error_code overload does not throw, so an unreadable path just counts as missing. For
// example, From file with an empty box disables Next.
void crowdwizard::applyPage1Rule(int index) {
    const auto file = m_file3dsname->text();
    std::error_code error;
    const bool exists =
        !file.isEmpty() && std::filesystem::is_regular_file(file.toStdString(), error);
    m_nextbut->setEnabled(index == 1 || exists);
}

void crowdwizard::polyfromClicked(int index) {
    applyPage1Rule(index);
}

// Keeps exactly one of the two row boxes editable: the count box for Fixed, the spacing box
// otherwise.
void crowdwizard::rowoptionClicked() {
    const bool fixed = m_rowoption[0]->isChecked();
    m_noofrows->setEnabled(fixed);
    m_crowdspacing->setEnabled(!fixed);
}

// Browsing implies From file, so that option is checked first. Whatever path the dialog returns
// replaces the box's text, and the page 1 rule is checked again for index 0.
void crowdwizard::getfileClicked() {
    m_polyfrom[0]->setChecked(true);
    showInBox(m_file3dsname, QString::fromStdString(stadium::fileOps::showOpenDialog(
                                 "3DS File (*.3ds)|*.3ds", "Import crowd 3ds file...", "")));
    applyPage1Rule(0);
}

// Page 3 creates the crowds before moving on, and a failure keeps the wizard on page 3. From page
// 1 with From file chosen, the typed corner page 2 is skipped: page becomes 2 and then 3.
void crowdwizard::nextClicked() {
    int page = currentPage();
    if (page == 3) {
        bool made = false;
        {
            // The inner braces end the progress scope before the page changes or anything is
            // refreshed.
            platform::ProgressScope progress("Creating crowds...");
            made = makecrowds();
        }
        // Refused row options: stay on the options page, nothing was made.
        if (!made)
            return;
    }
    // This compares the page shown before the increment. So Finished on page 4 refreshes the main
    // window, marks the wizard finished so closeEvent does not prompt, and closes.
    if (page == kLastPage) {
        m_services.refreshPartsInterface();
        m_services.refreshPreviews(m_project.oif, m_project.scene);
        m_finished = true;
        close();
        return;
    }
    ++page;
    if (page == 2 && m_polyfrom[0]->isChecked())
        page = 3;
    m_maintab->setCurrentIndex(page);
    // Next was already enabled to be pressed on page 3, so only its caption changes here.
    if (page == kLastPage) {
        m_nextbut->setText("&Finished");
    } else {
        m_nextbut->setText("&Next  >");
        m_nextbut->setEnabled(true);
    }
    // The line above has just enabled Next unconditionally, so arriving on page 1 re-applies its
    // file rule to the radio button now checked.
    if (page == 1)
        applyPage1Rule(m_polyfrom[1]->isChecked() ? 1 : 0);
    m_backbut->setEnabled(true);
}

// Back from page 3 with From file chosen returns to page 1, mirroring the skip in nextClicked.
// Back from page 4 lands on the options page, where Next creates another set of crowds.
void crowdwizard::backClicked() {
    int page = currentPage() - 1;
    if (page == 2 && m_polyfrom[0]->isChecked())
        page = 1;
    // Clamps to page 0. The value would be -1 only if Back were pressed on page 0, where it is
    // disabled.
    page = std::max(page, 0);
    m_maintab->setCurrentIndex(page);
    m_backbut->setEnabled(page != 0);
    m_nextbut->setEnabled(true);
    m_nextbut->setText("&Next  >");
}

void crowdwizard::helpClicked() {
    platform::showDocument(this, menuOps::helpTopicView("crowdwizard.html"));
}

// Runs for Cancel, for the title bar's close button and for the close() in nextClicked. Only the
// last has m_finished set, so it closes without a question.
void crowdwizard::closeEvent(QCloseEvent* event) {
    if (!m_finished) {
        const auto answer =
            platform::current().messageBox(kTitle, "Are you sure you want to exit the wizard?   ",
                                           platform::Icon::Question, platform::Buttons::YesNo);
        if (answer != platform::Answer::Yes) {
            // Ignoring the event keeps the wizard open on its current page with everything entered
            // so far.
            event->ignore();
            return;
        }
        // Crowds made before cancelling belong in the lists and previews like finished ones.
        if (m_madeCrowds) {
            m_services.refreshPartsInterface();
            m_services.refreshPreviews(m_project.oif, m_project.scene);
        }
    }
    event->accept();
}

} // namespace pitchwright
