#pragma once

#include <QByteArrayView>

namespace vyra {

// The longest input, output and feature report a HID report descriptor
// declares, in bytes with the report ID byte counted (as the device's
// capabilities state them whether it numbers its reports or not); 0 for a
// kind it does not declare. Malformed or truncated descriptors give what
// was read up to the damage.
struct ReportLengths
{
    int input = 0;
    int output = 0;
    int feature = 0;
    bool numbered = false; // reports carry a report ID byte
};
ReportLengths parseReportDescriptor(QByteArrayView descriptor);

} // namespace vyra
