// A 2,000-member group's members put in display order (own member, creator,
// positions, then names as a file browser orders them), beside the same
// order made with the bare ICU collator by a careful caller: one collator,
// one sort key per member, one stable sort.
#include <benchmark/benchmark.h>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "Business/Group/TqGroupBus.h"

namespace {

// Chinese and Latin names, some with numbers, a few positions, the own
// member and the creator somewhere inside.
const std::vector<TqModelGroupMember>& members() {
    static const std::vector<TqModelGroupMember> all = [] {
        const std::vector<std::string> parts = {"王",   "李",  "张", "刘", "陈",   "file",
                                                "Anna", "bob", "芳", "伟", "team", "Zoe"};
        // The fixed seed gives the same sequence of numbers in each run, so timings from different
        // runs are over the same list.
        std::mt19937 random(20261213);
        std::vector<TqModelGroupMember> out(2000);
        for (std::size_t i = 0; i < out.size(); ++i) {
            auto& m = out[i];
            m.userUniId = "u" + std::to_string(30000 + i);
            // The language leaves the order of these three draws to the compiler, so names may
            // differ between compilers, but both benchmarks in one program see the same ones.
            m.name = parts[random() % parts.size()] + parts[random() % parts.size()] +
                     std::to_string(random() % 200);
            // Every fortieth member, 50 in all, draws a position from 0 to 49, and 0 counts as
            // having none. Members 700 and 1500, the own member and the creator, are not among
            // them.
            m.sequence = i % 40 == 0 ? static_cast<std::int32_t>(random() % 50) : 0;
            m.roleCode = i == 1500 ? "QUN-CREATOR" : "QUN-MEMBER";
        }
        return out;
    }();
    return all;
}

void BM_DisplayOrder(benchmark::State& state) {
    const std::optional<std::string> own = "u30700";
    for (auto _ : state) {
        auto ordered = TqGroupBus::displayOrder(members(), own);
        benchmark::DoNotOptimize(ordered.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(members().size()));
}
BENCHMARK(BM_DisplayOrder)->Unit(benchmark::kMicrosecond);

void BM_DisplayOrderFloor(benchmark::State& state) {
    const std::string own = "u30700";
    for (auto _ : state) {
        // A fresh copy for each round, because the members are moved out of it at the end.
        std::vector<TqModelGroupMember> list = members();
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> collator(
            icu::Collator::createInstance(icu::Locale::getRoot(), status));
        // Secondary strength ignores upper and lower case but still tells accents apart; numeric
        // collation puts "file2" before "file10".
        collator->setStrength(icu::Collator::SECONDARY);
        collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        std::vector<std::string> keys(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            const auto text = icu::UnicodeString::fromUTF8(*list[i].name);
            std::string& key = keys[i];
            // A first guess that spares most short names a second call. getSortKey returns the
            // full length needed, so a key of 70 bytes is cut off at 64, then made again in a
            // buffer of 70.
            key.resize(64);
            auto length = collator->getSortKey(text, reinterpret_cast<std::uint8_t*>(key.data()),
                                               static_cast<std::int32_t>(key.size()));
            if (length > static_cast<std::int32_t>(key.size())) {
                key.resize(static_cast<std::size_t>(length));
                length =
                    collator->getSortKey(text, reinterpret_cast<std::uint8_t*>(key.data()), length);
            }
            // The returned length includes a closing zero byte, which is dropped. std::string
            // compares bytes as unsigned, as ICU sort keys require.
            key.resize(static_cast<std::size_t>(length - 1));
        }
        std::vector<std::size_t> order(list.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        // Sorts indexes, so no member is moved while comparing. Positions 0, 7 and 3 come out as
        // 3, 7, 0; equal positions, or two members without one, fall back to the name key, and
        // equal keys keep list order.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) {
            const auto a = list[i].sequence;
            const auto b = list[j].sequence;
            if (a != 0 && b != 0 && a != b) return a < b;
            if ((a != 0) != (b != 0)) return a != 0;
            return keys[i] < keys[j];
        });
        std::vector<TqModelGroupMember> ordered;
        ordered.reserve(list.size());
        std::size_t front = 0;
        for (const auto i : order) {
            // Tested before the creator role, so an own member who is also the creator is placed
            // once, at the very front.
            if (list[i].userUniId == own) {
                ordered.insert(ordered.begin(), std::move(list[i]));
                ++front;
            } else if (list[i].roleCode == "QUN-CREATOR") {
                // Lands at index 1 if the own member is already placed, else at 0, where the own
                // member's later insert pushes it to 1. Either way the own member leads and the
                // creator follows.
                ordered.insert(ordered.begin() + static_cast<std::ptrdiff_t>(front),
                               std::move(list[i]));
            } else {
                ordered.push_back(std::move(list[i]));
            }
        }
        benchmark::DoNotOptimize(ordered.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(members().size()));
}
BENCHMARK(BM_DisplayOrderFloor)->Unit(benchmark::kMicrosecond);

}  // namespace
