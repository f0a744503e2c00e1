/*
 * Keeps a fixed ring of the latest readings. fill seeds every slot, push overwrites the oldest
 * slot in turn, and spread returns the population standard deviation of all slots.
 */
#include "measure/samplering.h"

#include <cmath>

namespace vyra {

void SampleRing::fill(double reading)
{
    samples_.fill(reading);
    next_ = 0;
}

void SampleRing::push(double reading)
{
    samples_[std::size_t(next_)] = reading;
    next_ = (next_ + 1) % Size;
}

double SampleRing::spread() const
{
    double sum = 0;
    double squares = 0;
    for (double v : samples_) {
        sum += v;
        squares += v * v;
    }
    const double mean = sum / Size;
    // Computes mean of squares minus squared mean. With ten 10s and ten 30s this is 500 − 400 =
    // 100, so the spread is 10.
    const double variance = squares / Size - mean * mean;
    // Equal samples may leave a tiny negative rounding residue.
    return variance > 0 ? std::sqrt(variance) : 0.0;
}

} // namespace vyra
