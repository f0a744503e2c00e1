/*
 * Builds the fixed-size "關於版本" dialog. The product mark sits beside the branding texts, followed
 * by a labelled grid of contact details and then the instrument's serial number, hardware version
 * and usage counter as given by the caller. The web address opens externally when clicked, and the
 * OK button fades the box out as it closes it.
 */
#include "practice/widgets/aboutbox.h"

#include "core/branding.h"
#include "core/formats.h"
#include "core/widgets/fade.h"
#include "core/widgets/launch.h"
#include "core/widgets/pictures.h"
#include "core/widgets/placement.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace vyra {

QString AboutBox::counterText(quint32 counter)
{
    // The counter is formatted by Format::number with arguments 8 and 0, then wrapped between "[ "
    // and " ]".
    return QStringLiteral("[ ") + Format::number(double(counter), 8, 0) + QStringLiteral(" ]");
}

AboutBox::AboutBox(const QString& serialNumber, const QString& hardwareVersion,
                   quint32 usageCounter, QWidget* parent)
    : QDialog(parent)
{
    const Branding& b = Branding::get();
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("關於版本"));
    setFixedSize(501, 363);
    setPlacement(this, Placement::CentredOnScreen);

    auto* grid = new QGridLayout(this);
    auto* mark = new QLabel(this);
    mark->setPixmap(Pictures::productMark(96));
    // The mark fills column 0 of rows 0 to 2, so the title, maker and notice sit to its right,
    // across columns 1 and 2.
    grid->addWidget(mark, 0, 0, 3, 1, Qt::AlignTop);

    // Each row puts a caption in column 1 and a value label in column 2. The value gets an object
    // name so it can be found by name, and gets a style only when one is given. The value label is
    // returned so the caller can set it up further.
    auto addRow = [&](int row, const QString& label, const QString& value, const QString& style,
                      const QString& name) {
        auto* l = new QLabel(label, this);
        auto* v = new QLabel(value, this);
        v->setObjectName(name);
        if (!style.isEmpty())
            v->setStyleSheet(style);
        grid->addWidget(l, row, 1);
        grid->addWidget(v, row, 2);
        return v;
    };
    auto* title = new QLabel(b.FullTitle, this);
    title->setObjectName(QStringLiteral("ProductTitle"));
    title->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 13pt;"));
    title->setWordWrap(true);
    grid->addWidget(title, 0, 1, 1, 2);
    auto* maker = new QLabel(b.Maker, this);
    maker->setStyleSheet(QStringLiteral("font-weight: bold;"));
    grid->addWidget(maker, 1, 1, 1, 2);
    auto* notice = new QLabel(b.Notice, this);
    notice->setWordWrap(true);
    grid->addWidget(notice, 2, 1, 1, 2);

    addRow(3, QStringLiteral("Tel:"), b.Telephone, {}, QStringLiteral("Telephone"));
    addRow(4, QStringLiteral("Fax:"), b.Fax, {}, QStringLiteral("Fax"));
    // The address is HTML-escaped before it goes into the anchor, so characters such as & or <
    // show as text instead of breaking the markup.
    auto* web = addRow(5, QStringLiteral("Web:"),
                       QStringLiteral("<a href=\"%1\">%1</a>").arg(b.WebAddress.toHtmlEscaped()),
                       {}, QStringLiteral("WebAddress"));
    web->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(web, &QLabel::linkActivated, this,
            [this, address = b.WebAddress] { LaunchExternalFrom(this, address, QString()); });
    addRow(6, QStringLiteral("E-mail:"), b.Mail, {}, QStringLiteral("Mail"));

    addRow(7, QStringLiteral("Device SerialNo:"), serialNumber, QStringLiteral("color: red;"),
           QStringLiteral("SerialNumber"));
    addRow(8, QStringLiteral("Hardware Version:"), hardwareVersion, QStringLiteral("color: blue;"),
           QStringLiteral("HardwareVersion"));
    addRow(9, QStringLiteral("Measurement Counter:"), counterText(usageCounter),
           QStringLiteral("color: green; font-family: monospace;"), QStringLiteral("UsageCounter"));

    auto* ok = new QPushButton(QStringLiteral("確  定"), this);
    ok->setObjectName(QStringLiteral("OkButton"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    grid->addWidget(ok, 10, 0, 1, 3, Qt::AlignCenter);
    // Only column 2 stretches, so the values take the spare width while the captions and the mark
    // keep their natural size.
    grid->setColumnStretch(2, 1);
}

void AboutBox::accept()
{
    // fadeOut is called on the box before QDialog::accept closes it.
    fadeOut(this, 500);
    QDialog::accept();
}

} // namespace vyra
