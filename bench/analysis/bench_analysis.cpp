// Speed of the analysis and of program matching. Goals: at least 500,000
// analyses a second on one core; 1,000 programs of 3 conditions each matched
// against one result within 2 ms.
#include "analysis/analysis.h"
#include "programs/findings.h"
#include "programs/matching.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace vyra;

namespace {

// Builds `n` inputs from the fixed seed 5, so every run analyses the same cases: each value lies
// in [5, 120), the sex is a coin toss, and when `rng() % 3` is nonzero (two draws in three) the
// birthday is up to 29,999 days before `measuredAt`, otherwise 0.
std::vector<AnalysisInput> inputs(int n)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> value(5, 120);
    std::vector<AnalysisInput> v(n);
    for (auto& in : v) {
        for (double& x : in.values)
            x = value(rng);
        in.male = rng() % 2;
        in.measuredAt = 45000;
        in.birthday = rng() % 3 ? 45000 - double(rng() % 30000) : 0;
    }
    return v;
}

void BM_AnalyseMeasurement(benchmark::State& state)
{
    // The loop cycles through the same 1024 inputs; `i++ & 1023` is the same as `i % 1024` because
    // 1024 is a power of two, e.g. i = 1030 gives 6.
    const auto in = inputs(1024);
    std::size_t i = 0;
    for (auto _ : state) {
        auto r = AnalyseMeasurement(in[i++ & 1023]);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AnalyseMeasurement);

void BM_FillFindingLists(benchmark::State& state)
{
    // The optional result is dereferenced unchecked, so the single seeded input must analyse to a
    // value; only `FillFindingLists` is inside the timed loop.
    const auto r = *AnalyseMeasurement(inputs(1)[0]);
    for (auto _ : state) {
        auto l = FillFindingLists(r);
        benchmark::DoNotOptimize(l);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FillFindingLists);

// 1,000 programs of 3 conditions, each condition with a few set items, some
// mandatory, some with age and sex; a third of the programs hold.
std::vector<ExpertProgram> programSet()
{
    // Seed 7 makes the set the same on every run; keys count up from 1, so MKEY runs 1..1000 and
    // ProNo is its decimal text.
    std::mt19937 rng(7);
    std::vector<ExpertProgram> set(1000);
    int key = 1;
    for (auto& p : set) {
        p.MKEY = key++;
        p.ProNo = QString::number(p.MKEY);
        p.ProName = QStringLiteral("療程 %1").arg(p.MKEY);
        for (int c = 0; c < 3; ++c) {
            ProgramCondition pc;
            // Both strings start as 24 '0' characters. Each of four draws sets a position 0..21 to
            // '1'..'3' in `cond` and, one time in four, to '1' in `mand`. Draws can hit the same
            // position, so a condition has at most four set items.
            QString cond(24, QLatin1Char('0'));
            QString mand(24, QLatin1Char('0'));
            for (int k = 0; k < 4; ++k) {
                const int pos = int(rng() % 22);
                cond[pos] = QChar(u'0' + char16_t(1 + rng() % 3));
                if (rng() % 4 == 0)
                    mand[pos] = QLatin1Char('1');
            }
            // Positions 22 and 23 are never touched by the draws above: one condition in three
            // sets 22 to '3' with the range 20..70, and one in four sets 23 to '1' or '2'.
            if (rng() % 3 == 0) {
                cond[22] = QLatin1Char('3');
                pc.ProAGL = 20;
                pc.ProAGH = 70;
            }
            if (rng() % 4 == 0)
                cond[23] = QChar(u'1' + char16_t(rng() % 2));
            pc.ProCond = cond;
            pc.ProAnd = mand;
            // Only the first condition of a program can carry ProFlg, one time in five.
            pc.ProFlg = c == 0 && rng() % 5 == 0;
            p.conditions.push_back(pc);
        }
    }
    return set;
}

void BM_MatchPrograms1000x3(benchmark::State& state)
{
    const auto set = programSet();
    const auto r = *AnalyseMeasurement(inputs(1)[0]);
    // Facts and the program set are built once, so each iteration times only `MatchPrograms`; the
    // counter reports the size of the last list.
    const MatchFacts facts = matchFactsOf(r, true, 20000, QDate(2026, 6, 1));
    std::size_t matched = 0;
    for (auto _ : state) {
        auto list = MatchPrograms(set, facts);
        matched = list.size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["matched"] = double(matched);
}
BENCHMARK(BM_MatchPrograms1000x3)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
