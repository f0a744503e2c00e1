/*
 * Masks personal fields for display and keeps the secure-mode switch in a small file of the data
 * folder. Each mask function trims its input first and works alone. loadSecureMode reads the
 * switch, and saveSecureMode writes the whole file through writeFileAtomically.
 */
#include "core/securemode.h"

#include <QFile>

namespace vyra {

namespace {

const QChar NameMask(0x25CB); // ○
const QChar WideMask(0xFF0A); // ＊
constexpr char ViewFileName[] = "vyra-view.conf";
constexpr char SecureModeLine[] = "secure-mode=on";

} // namespace

QString maskName(const QString& name)
{
    const QString t = name.trimmed();
    if (t.isEmpty())
        return {};
    // A leading surrogate pair counts as one character, so both halves stay. At least one mask
    // always follows, so the one-character name "王" becomes "王○" and never shows whole.
    const qsizetype first = t.at(0).isHighSurrogate() && t.size() > 1 ? 2 : 1;
    return t.left(first) + QString(std::max<qsizetype>(1, t.mid(first).size()), NameMask);
}

QString maskTelephone(const QString& telephone)
{
    QString out = telephone.trimmed();
    int digitsLeft = 0;
    for (const QChar c : out)
        if (c.isDigit())
            ++digitsLeft;
    // Digits are counted first so that only the last three survive. With 9 digits, digitsLeft runs
    // 9 down to 4 while masking and keeps 3, 2 and 1. Letters are masked too, and other characters
    // such as '-' stay.
    for (QChar& c : out) {
        if (c.isDigit()) {
            if (digitsLeft-- > 3)
                c = QLatin1Char('*');
        } else if (c.isLetter()) {
            c = QLatin1Char('*');
        }
    }
    return out;
}

QString maskAddress(const QString& address)
{
    const QString t = address.trimmed();
    if (t.isEmpty())
        return {};
    // Always exactly four wide masks follow the first three characters, so the length of the rest
    // is not revealed.
    return t.left(3) + QString(4, WideMask);
}

QString maskEmail(const QString& email)
{
    const QString t = email.trimmed();
    if (t.isEmpty())
        return {};
    const qsizetype at = t.lastIndexOf(QLatin1Char('@'));
    // Keeps the domain from the last '@'. A text without '@' becomes just the three masks.
    return QString(3, WideMask) + (at >= 0 ? t.mid(at) : QString());
}

bool loadSecureMode(const DataFolder& folder)
{
    if (folder.isEmpty() || !folder.exists(QString::fromLatin1(ViewFileName)))
        return false;
    QFile f(folder.file(QString::fromLatin1(ViewFileName)));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // Only the first 256 bytes are examined, and a line must equal "secure-mode=on" exactly; a
    // trailing '\r' or space reads as off.
    return f.read(256).split('\n').contains(QByteArray(SecureModeLine));
}

bool saveSecureMode(const DataFolder& folder, bool on, QString* error)
{
    if (!folder.ensureExists()) {
        if (error)
            *error = QStringLiteral("無法建立資料夾 %1").arg(folder.path());
        return false;
    }
    const QByteArray content =
        on ? QByteArray(SecureModeLine) + '\n' : QByteArray("secure-mode=off\n");
    return writeFileAtomically(folder.file(QString::fromLatin1(ViewFileName)), content, error);
}

} // namespace vyra
