/*
 * Holds the program's branding texts as fixed hex strings. Each string is deciphered with the
 * branding key the first time get() is called, and the results are kept in one static instance.
 * trayHint joins the maker, the product and an on-line or off-line phrase.
 */
#include "core/branding.h"

#include "core/linecipher.h"

namespace vyra {

namespace {
QString text(const char* hex)
{
    // A string that fails to decipher becomes an empty text.
    return DecipherLine(QString::fromLatin1(hex), CipherKeys::Branding).value_or(QString());
}
} // namespace

QString Branding::trayHint(bool online) const
{
    return Maker + QLatin1Char('\n') + Product +
           (online ? QStringLiteral(" is on-line.") : QStringLiteral(" is off-line !!"));
}

const Branding& Branding::get()
{
    // The strings fill the fields in the order they are declared, so a new field needs its string
    // at the matching place.
    static const Branding b{
        text("7799B53F1B5CF262E95870FDF1D8BCF3CE71785E3FC926E8AB0C"),
        text("AB56F660F87AD0440B"),
        text("452F2F54F414"),
        text(
            "9BA5A1CA8ED178EF67D5428D42D90A1D1AB9B79B3CF938ED57017399AC608B9F23D486ED0918BD4DDDCB5A"
            "DC60BE98"),
        text("2B2BE86B9730D0"),
        text(
            "8B9A78D824A76986975E1F6DF26EBA82D6380047AD45E328A16CBD79BE9593D235EB2264EA48859FD87DBE"
            "72A82DD6C742F11CD327B75FB1EB"),
        text("669A7DC14486B8B19943DB79E528A3788AC255E47CAC5AB516F46BE113FB3B0B"),
        text("D073D31D3DBE9483C8"),
        text("2F0E345CE4232D0C472C3D47361573C898"),
        text("A198A2EA57B59F9AB5BE8F9580C3C19AAB"),
        text("CD15084AB6110C271EC051E922F9461A1BA26AB017DB1531A462FE"),
        text("65ED2F917ED63701C07A51208D1CE636BE4E968F0EDAD9DA"),
        text("2CF71DA4A428EF34D36F869E46CC1AE93E9B6FFA688FA8"),
        text("2B8A8F755E4FDB1DF63FC968CAF7D8E6FB"),
    };
    return b;
}

} // namespace vyra
