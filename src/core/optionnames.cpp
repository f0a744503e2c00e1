/*
 * Suggests the option that was meant when a command-line option name is unknown, by measuring edit
 * distance against the known names.
 */
#include "core/optionnames.h"

#include <algorithm>
#include <vector>

namespace vyra {

namespace {

// Edits (insert, delete, replace, swap of neighbours) from a to b.
int distance(const QString& a, const QString& b)
{
    // This is an optimal string alignment distance: d[i][j] is the cost of turning the first i
    // characters of a into the first j of b. A swap of neighbours costs 1 like any other edit, so
    // "dri" to "dir" costs 1, not 2.
    const qsizetype n = a.size(), m = b.size();
    std::vector<std::vector<int>> d(std::size_t(n + 1), std::vector<int>(std::size_t(m + 1)));
    for (qsizetype i = 0; i <= n; ++i)
        d[std::size_t(i)][0] = int(i);
    for (qsizetype j = 0; j <= m; ++j)
        d[0][std::size_t(j)] = int(j);
    for (qsizetype i = 1; i <= n; ++i)
        for (qsizetype j = 1; j <= m; ++j) {
            const auto I = std::size_t(i), J = std::size_t(j);
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[I][J] = std::min({d[I - 1][J] + 1, d[I][J - 1] + 1, d[I - 1][J - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[I][J] = std::min(d[I][J], d[I - 2][J - 2] + 1);
        }
    return d[std::size_t(n)][std::size_t(m)];
}

} // namespace

QString closestOption(const QString& given, const QStringList& known)
{
    // Only the part before '=' is compared, so "--data-dri=/x" is matched as "--data-dri".
    const QString name = given.section(QLatin1Char('='), 0, 0);
    QString best;
    int bestDistance = 0;
    for (const QString& k : known) {
        const int d = distance(name, k);
        // On equal distances the earlier known name stays the best. An empty list leaves best
        // empty, so the function returns an empty string.
        if (best.isEmpty() || d < bestDistance) {
            best = k;
            bestDistance = d;
        }
    }
    // A third of the name may be wrong, at most three characters.
    const int allowed = std::min<int>(3, std::max<int>(1, int(name.size()) / 3));
    return !best.isEmpty() && bestDistance <= allowed ? best : QString();
}

QString unknownOptionText(const QString& given, const QStringList& known)
{
    const QString name = given.section(QLatin1Char('='), 0, 0);
    const QString meant = closestOption(name, known);
    return meant.isEmpty()
               ? QStringLiteral("unknown option %1").arg(name)
               : QStringLiteral("unknown option %1 (did you mean %2?)").arg(name, meant);
}

} // namespace vyra
