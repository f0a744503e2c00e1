#pragma once

class QBoxLayout;
class QLabel;
class QWidget;

namespace vyra {

// Marks a measuring window of a run on the simulated instrument: its title
// ends in "（模擬儀器）" and a band above its contents says that the values
// are invented. Does nothing on a real instrument. Returns the band, or null.
QLabel* markSimulatedInstrument(QWidget* window, QBoxLayout* layout, bool simulated);

// The band that marks a simulated measurement ("模擬數據") wherever one is
// shown; hidden until shown.
QLabel* simulatedDataMark(QWidget* parent);

} // namespace vyra
