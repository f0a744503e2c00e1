/*
 * Walks a HID report descriptor one item at a time, keeping the global report size, report count
 * and report ID (saved and restored by push and pop). Each input, output or feature main item adds
 * size times count to a bit total for its kind and report ID. The largest total of each kind
 * becomes a byte length that includes one byte for the ID. Reading stops at the first item that
 * runs past the end.
 */
#include "device/reportdescriptor.h"

#include <algorithm>
#include <map>
#include <vector>

namespace vyra {

ReportLengths parseReportDescriptor(QByteArrayView d)
{
    struct Globals
    {
        qint64 reportSize = 0;
        qint64 reportCount = 0;
        int reportId = 0;
    };
    // The bit totals per kind (0 input, 1 output, 2 feature) and report ID.
    std::map<int, qint64> bits[3];
    Globals g;
    std::vector<Globals> stack;
    constexpr qint64 Limit = qint64(1) << 32; // keeps the sums far from overflow
    qsizetype i = 0;
    while (i < d.size()) {
        const uchar prefix = uchar(d[i]);
        if (prefix == 0xFE) { // long item: size, tag, data
            // With fewer than three bytes left there is no room for the size and tag bytes. A data
            // length that reaches past the end moves i beyond the size, which ends the loop.
            if (i + 2 >= d.size())
                break;
            i += 3 + uchar(d[i + 1]);
            continue;
        }
        // Size code 3 means four data bytes, not three. For example, prefix 0x95 gives size 1,
        // type 1 (global) and tag 9 (report count).
        const int size = (prefix & 3) == 3 ? 4 : prefix & 3;
        const int type = (prefix >> 2) & 3;
        const int tag = prefix >> 4;
        if (i + 1 + size > d.size())
            break;
        quint32 value = 0;
        for (int k = 0; k < size; ++k)
            value |= quint32(uchar(d[i + 1 + k])) << (8 * k);
        i += 1 + size;
        if (type == 0) { // main
            const int kind = tag == 8 ? 0 : tag == 9 ? 1 : tag == 11 ? 2 : -1;
            if (kind >= 0) {
                qint64& total = bits[kind][g.reportId];
                // Size is capped at 2^16 and count at 65535, so each product stays below 2^32 and
                // a capped total below 2^33.
                total = std::min(Limit, total + g.reportSize * g.reportCount);
            }
        } else if (type == 1) { // global
            switch (tag) {
            case 7:
                g.reportSize = std::min<qint64>(value, Limit / 65536);
                break;
            case 8:
                g.reportId = int(value & 0xFF);
                break;
            case 9:
                g.reportCount = std::min<qint64>(value, 65535);
                break;
            case 10:
                if (stack.size() < 64)
                    stack.push_back(g);
                break;
            case 11:
                if (!stack.empty()) {
                    g = stack.back();
                    stack.pop_back();
                }
                break;
            default:
                break;
            }
        }
    }
    bool numbered = false;
    int out[3] = {0, 0, 0};
    for (int kind = 0; kind < 3; ++kind)
        for (const auto& [id, total] : bits[kind])
            if (total > 0) {
                // Bits round up to whole bytes, plus one for the ID. Eight fields of 8 bits give
                // 64 bits, and (64 + 7) / 8 + 1 = 9.
                out[kind] =
                    std::max(out[kind], int(std::min<qint64>((total + 7) / 8 + 1, 1 << 20)));
                numbered = numbered || id != 0;
            }
    return {out[0], out[1], out[2], numbered};
}

} // namespace vyra
