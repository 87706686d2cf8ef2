// Pinyin of a directory's names, computed when the directory is loaded: the
// search syllables of 50,000 names should take well under 100 ms in total.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "TqProtocol/Util/CoreUtils.h"

namespace {

// 50,000 names of two to four characters: a common surname and given-name
// characters, some with several readings.
const std::vector<std::string>& directoryNames() {
    static const std::vector<std::string> names = [] {
        const std::vector<std::string> surnames = {
            "王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周",   "徐",  "孙",
            "马", "朱", "胡", "郭", "何", "林", "曾", "单", "区", "欧阳", "司马"};
        const std::vector<std::string> given = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊",
                                                "军", "洋", "勇", "艳", "杰", "娟", "涛", "明",
                                                "超", "秀", "霞", "平", "长", "乐", "行", "重"};
        std::mt19937 random(20240601);
        std::vector<std::string> out;
        out.reserve(50000);
        while (out.size() < 50000) {
            std::string name = surnames[random() % surnames.size()];
            const int length = 1 + static_cast<int>(random() % 3);
            for (int i = 0; i < length; ++i) {
                name += given[random() % given.size()];
            }
            out.push_back(std::move(name));
        }
        return out;
    }();
    return names;
}

void BM_SearchSyllables50kNames(benchmark::State& state) {
    const auto& names = directoryNames();
    for (auto _ : state) {
        std::size_t syllables = 0;
        for (const std::string& name : names) {
            syllables += CoreUtils::makePinYinArrayForString(name).size();
        }
        benchmark::DoNotOptimize(syllables);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names.size()));
}
BENCHMARK(BM_SearchSyllables50kNames)->Unit(benchmark::kMillisecond);

// Every pinyin form and the initials, as the directory models keep them.
void BM_ChineseName50kNames(benchmark::State& state) {
    const auto& names = directoryNames();
    for (auto _ : state) {
        std::size_t length = 0;
        for (const std::string& name : names) {
            length += CoreUtils::chineseName(name).pinyin->size();
        }
        benchmark::DoNotOptimize(length);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names.size()));
}
BENCHMARK(BM_ChineseName50kNames)->Unit(benchmark::kMillisecond);

// Reference: copying the same names, the floor of any per-name work.
void BM_CopyNames50kReference(benchmark::State& state) {
    const auto& names = directoryNames();
    for (auto _ : state) {
        std::vector<std::string> copy = names;
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names.size()));
}
BENCHMARK(BM_CopyNames50kReference)->Unit(benchmark::kMillisecond);

}  // namespace
