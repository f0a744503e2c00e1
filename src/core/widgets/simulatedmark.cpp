/*
 * Adds the visible marks of a simulated instrument or of simulated data to windows.
 */
#include "core/widgets/simulatedmark.h"

#include "core/simulated.h"

#include <QBoxLayout>
#include <QLabel>

namespace vyra {

QLabel* markSimulatedInstrument(QWidget* window, QBoxLayout* layout, bool simulated)
{
    if (!simulated)
        return nullptr;
    // Checking the suffix first keeps a second call from doubling it in the title.
    if (!window->windowTitle().endsWith(Simulated::titleSuffix()))
        window->setWindowTitle(window->windowTitle() + Simulated::titleSuffix());
    auto* band = new QLabel(Simulated::instrumentText(), window);
    band->setObjectName(QStringLiteral("SimulatedInstrumentMark"));
    band->setStyleSheet(Simulated::markStyle());
    band->setAlignment(Qt::AlignCenter);
    band->setAccessibleName(Simulated::instrumentText());
    // Index 0 puts the band above everything already in the layout.
    layout->insertWidget(0, band);
    return band;
}

QLabel* simulatedDataMark(QWidget* parent)
{
    auto* band = new QLabel(
        Simulated::dataText() + QStringLiteral("：由模擬儀器產生，並非真實測量"), parent);
    band->setObjectName(QStringLiteral("SimulatedDataMark"));
    band->setStyleSheet(Simulated::markStyle());
    band->setAccessibleName(band->text());
    // Hidden until the caller shows it for a simulated measurement; its accessible name repeats
    // the full text.
    band->hide();
    return band;
}

} // namespace vyra
