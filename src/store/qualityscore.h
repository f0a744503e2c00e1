#pragma once

// QualityScoreText: the 24 data quality scores of a measurement as
// 24 fields of exactly 5 characters, point 1 first. Each field is the score
// formatted "%3.1f" and padded on the left with blanks.

#include <QString>

#include <array>

namespace vyra::QualityScoreText {

inline constexpr int FieldWidth = 5;
inline constexpr int PointCount = 24;
inline constexpr double Lowest = -99.9;  // the lowest score that fits 5 characters
inline constexpr double Highest = 100.0; // scores are at most 100

struct Encoded
{
    QString text;
    // Points (1 to 24) whose score did not fit and was clamped: below -99.9
    // to -99.9, above 100 to 100.0, not a number to 0.0. Such a score
    // could not be stored otherwise.
    std::array<bool, PointCount> clamped{};
    bool anyClamped() const
    {
        for (bool c : clamped)
            if (c)
                return true;
        return false;
    }
};

// One field of 5 characters; `clamped` tells whether the score was clamped.
QString field(double score, bool* clamped = nullptr);
Encoded encode(const std::array<double, PointCount>& scores);
// A field that does not convert reads as 0; blanks are ignored; a text that
// is empty or short reads the missing fields as 0.
std::array<double, PointCount> decode(const QString& text);

} // namespace vyra::QualityScoreText
