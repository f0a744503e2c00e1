#pragma once

#include <array>

namespace vyra {

// The last 20 raw samples of a point and their spread.
class SampleRing
{
public:
    static constexpr int Size = 20;

    // Every slot takes `reading` (the contact reading).
    void fill(double reading);
    // Replaces the oldest sample.
    void push(double reading);
    // Population standard deviation in raw counts.
    double spread() const;

private:
    std::array<double, Size> samples_{};
    int next_ = 0;
};

// How steady a point is, by the spread of its last samples.
enum class Stability
{
    Green,
    Yellow,
    Red
};
constexpr Stability stabilityOf(double spread)
{
    return spread <= 20 ? Stability::Green : spread <= 40 ? Stability::Yellow : Stability::Red;
}

} // namespace vyra
