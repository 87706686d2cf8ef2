// The keyword matcher of the local searches over a directory's names, once
// per keystroke: every name against one keyword (initials, whole
// syllables, both mixed, a miss). Its floor is the per-name work any pinyin
// match does: the same names through the core's syllable list and a literal
// find. Beside them, for the record, a bare ICU transliteration of the same
// names (one "Han-Latin; Latin-ASCII; Lower" transliterator reused), the
// converter the core's generated table replaces. Goal: the matcher at most
// 1.5 times its floor, and below the transliteration.
//
// The worst case: a keyword of 100 times one letter over 1,000 names of
// that letter repeated (each a little shorter than the keyword, so nothing
// matches literally and every level may take its syllable whole or as an
// initial). Goal: under 10 ms for the 1,000 names.
//
// Sizes: 1,000 names (the smallest, for a quick run) and 100,000; the
// worst case 100 and 1,000 names.
#include <benchmark/benchmark.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchDirectoryNames.h"
#include "Business/Searcher/TqFTSUtils.h"
#include "TqProtocol/Util/CoreUtils.h"

namespace {

const std::vector<std::string>& matcherNames(std::size_t count) {
    static const std::vector<std::string> all = tqbench::directoryNames(100000);
    static std::vector<std::string> few(all.begin(), all.begin() + 1000);
    return count <= few.size() ? few : all;
}

// The keywords by the benchmark's first argument.
const char* const kMatcherKeywords[] = {"zw", "zhangwei", "zhangw", "wangzz"};
const char* const kMatcherKeywordKinds[] = {"initials", "syllables", "mixed", "miss"};

void keywordArgs(benchmark::internal::Benchmark* b) {
    for (long names : {1000L, 100000L}) {
        for (long keyword = 0; keyword < 4; ++keyword) {
            b->Args({keyword, names});
        }
    }
    b->ArgNames({"keyword", "names"});
}

void BM_Matcher(benchmark::State& state) {
    const std::string keyword = kMatcherKeywords[state.range(0)];
    const auto& names = matcherNames(static_cast<std::size_t>(state.range(1)));
    std::size_t matched = 0;
    for (auto _ : state) {
        matched = 0;
        for (const std::string& name : names) {
            matched += TqFTSUtils::matchAssociatingSearch(name, keyword).empty() ? 0 : 1;
        }
        benchmark::DoNotOptimize(matched);
    }
    state.SetLabel(std::string(kMatcherKeywordKinds[state.range(0)]) + ", " +
                   std::to_string(matched) + " matched");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names.size()));
}
BENCHMARK(BM_Matcher)->Apply(keywordArgs)->Unit(benchmark::kMillisecond);

// Floor: the syllables of each name and a literal find.
void BM_MatcherFloorSyllablesAndFind(benchmark::State& state) {
    const std::string keyword = kMatcherKeywords[state.range(0)];
    const auto& names = matcherNames(static_cast<std::size_t>(state.range(1)));
    for (auto _ : state) {
        std::size_t work = 0;
        for (const std::string& name : names) {
            work += name.find(keyword) == std::string::npos ? 0 : 1;
            work += CoreUtils::makePinYinArrayForString(name).size();
        }
        benchmark::DoNotOptimize(work);
    }
    state.SetLabel(kMatcherKeywordKinds[state.range(0)]);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names.size()));
}
BENCHMARK(BM_MatcherFloorSyllablesAndFind)->Apply(keywordArgs)->Unit(benchmark::kMillisecond);

// For the record: ICU's own converter over the same names.
void BM_MatcherReferenceIcuTransliteration(benchmark::State& state) {
    const auto& names = matcherNames(static_cast<std::size_t>(state.range(0)));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> latin(icu::Transliterator::createInstance(
        "Han-Latin; Latin-ASCII; Lower", UTRANS_FORWARD, status));
    if (U_FAILURE(status) || !latin) {
        state.SkipWithError("no Han-Latin transliterator");
        return;
    }
    for (auto _ : state) {
        std::size_t length = 0;
        for (const std::string& name : names) {
            icu::UnicodeString text = icu::UnicodeString::fromUTF8(name);
            latin->transliterate(text);
            std::string out;
            text.toUTF8String(out);
            length += out.size();
        }
        benchmark::DoNotOptimize(length);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names.size()));
}
BENCHMARK(BM_MatcherReferenceIcuTransliteration)
    ->Arg(1000)
    ->Arg(100000)
    ->ArgName("names")
    ->Unit(benchmark::kMillisecond);

// The worst case: 100 times "a" over names of 50 to 99 times "a".
void BM_MatcherWorstCaseRepeatedLetter(benchmark::State& state) {
    const std::string keyword(100, 'a');
    std::vector<std::string> names;
    for (long i = 0; i < state.range(0); ++i) {
        names.emplace_back(static_cast<std::size_t>(50 + i % 50), 'a');
    }
    for (auto _ : state) {
        std::size_t matched = 0;
        for (const std::string& name : names) {
            matched += TqFTSUtils::matchAssociatingSearch(name, keyword).empty() ? 0 : 1;
        }
        benchmark::DoNotOptimize(matched);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MatcherWorstCaseRepeatedLetter)
    ->Arg(100)
    ->Arg(1000)
    ->ArgName("names")
    ->Unit(benchmark::kMillisecond);

}  // namespace
