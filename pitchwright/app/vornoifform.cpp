// The OIF Editor's part list and part controls.
#include "pitchwright/app/vornoifform.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace pitchwright {

vornoifform::vornoifform(QAction* viewItem)
    : QWidget(nullptr, Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint),
      m_viewItem(viewItem), m_oifpartbox(new QComboBox), m_oifpartvertices(new QComboBox),
      m_indicesbox(new QListWidget), m_oifvertexpointsel(new QComboBox),
      m_oifpartdel(new QPushButton(QStringLiteral("Delete"))),
      m_oifpartexp(new QPushButton(QStringLiteral("Export"))), m_oifpartname(new QLineEdit),
      m_oifparttexture(new QComboBox), m_label0(new QLabel(QStringLiteral("Name:"))),
      m_label1(new QLabel(QStringLiteral("Texture:"))),
      m_frame2(new QGroupBox(QStringLiteral("Vertices"))),
      m_frame3(new QGroupBox(QStringLiteral("Indices"))) {
    setObjectName(QStringLiteral("vornoifform"));
    setWindowTitle(QStringLiteral("OIF Editor"));
    m_oifpartbox->setObjectName(QStringLiteral("oifpartbox"));
    m_oifpartbox->setAccessibleName(QStringLiteral("Part"));
    m_oifpartvertices->setObjectName(QStringLiteral("oifpartvertices"));
    m_oifpartvertices->setAccessibleName(QStringLiteral("Vertices"));
    m_indicesbox->setObjectName(QStringLiteral("indicesbox"));
    m_indicesbox->setAccessibleName(QStringLiteral("Indices"));
    m_oifvertexpointsel->setObjectName(QStringLiteral("oifvertexpointsel"));
    m_oifpartdel->setObjectName(QStringLiteral("oifpartdel"));
    m_oifpartexp->setObjectName(QStringLiteral("oifpartexp"));
    m_oifpartname->setObjectName(QStringLiteral("oifpartname"));
    m_oifparttexture->setObjectName(QStringLiteral("oifparttexture"));
    m_oifparttexture->setEditable(true);
    m_label0->setObjectName(QStringLiteral("label_0"));
    m_label0->setBuddy(m_oifpartname);
    m_label1->setObjectName(QStringLiteral("label_1"));
    m_label1->setBuddy(m_oifparttexture);
    m_frame2->setObjectName(QStringLiteral("Frame2"));
    m_frame3->setObjectName(QStringLiteral("Frame3"));

    auto* part = new QGroupBox(QStringLiteral("Part"));
    part->setObjectName(QStringLiteral("Frame1"));
    auto* partLayout = new QGridLayout(part);
    partLayout->addWidget(m_oifpartbox, 0, 0, 1, 4);
    partLayout->addWidget(m_oifpartdel, 1, 2);
    partLayout->addWidget(m_oifpartexp, 1, 3);
    partLayout->addWidget(m_label0, 2, 0);
    partLayout->addWidget(m_oifpartname, 2, 1);
    partLayout->addWidget(m_label1, 2, 2);
    partLayout->addWidget(m_oifparttexture, 2, 3);
    auto* vertices = new QVBoxLayout(m_frame2);
    vertices->addWidget(m_oifpartvertices);
    vertices->addWidget(m_oifvertexpointsel);
    vertices->addStretch();
    auto* indices = new QVBoxLayout(m_frame3);
    indices->addWidget(m_indicesbox);
    auto* layout = new QGridLayout(this);
    layout->addWidget(part, 0, 0);
    layout->addWidget(m_frame3, 1, 0);
    layout->addWidget(m_frame2, 0, 1, 2, 1);
    finishPartList(0);
    if (m_viewItem)
        m_viewItem->setChecked(true);
}

void vornoifform::clearPartLists() {
    m_oifpartbox->clear();
    m_oifpartvertices->clear();
    m_indicesbox->clear();
    m_oifvertexpointsel->clear();
}

void vornoifform::addPartEntry(const QString& name) {
    m_oifpartbox->addItem(name);
}

void vornoifform::finishPartList(int partCount) {
    const bool on = partCount != 0;
    if (on)
        m_oifpartbox->setCurrentIndex(0);
    for (QWidget* control :
         std::initializer_list<QWidget*>{m_oifpartdel, m_oifpartexp, m_oifpartname,
                                         m_oifparttexture, m_label0, m_label1, m_frame2, m_frame3})
        control->setEnabled(on);
}

void vornoifform::closeEvent(QCloseEvent* event) {
    if (m_viewItem)
        m_viewItem->setChecked(false);
    QWidget::closeEvent(event);
}

} // namespace pitchwright
