#pragma once

#include <QString>

namespace vyra {

// The product's branding texts. The program holds them enciphered with the
// branding key and deciphers them once at start.
struct Branding
{
    QString Caption;   // window caption
    QString Product;   // "V.Y.R.A."
    QString Version;   // "6.5.0"
    QString FullTitle; // the product's full title (about box)
    QString Maker;
    QString Notice;     // a notice line naming the maker
    QString WebAddress; // the maker's web site
    QString Title;      // title of tray balloons
    QString Telephone;
    QString Fax;
    QString Mail;
    QString PracticeText1; // defaults of the report header lines
    QString PracticeText2;
    QString WebLinkHint; // default hint of external function 1

    QString trayHint(bool online) const;

    // The deciphered texts; deciphered on first use.
    static const Branding& get();
};

} // namespace vyra
