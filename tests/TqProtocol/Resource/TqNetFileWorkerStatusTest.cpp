/*
 * Checks how a file is split into byte ranges, what a partly filled range still asks for, when a
 * range is complete, and how a list of ranges is turned into text and read back. The cases work on
 * plain values, without a server or a file on disk. The three ranges planned for 1048577 bytes in
 * the first test return as literals in the later ones.
 */
#include "TqProtocol/Resource/TqNetFileWorkerStatus.h"

#include <gtest/gtest.h>

#include "TqProtocol/Resource/TqHTTPDownloadRequestOperation.h"

namespace {

// The Range values a fresh download of `size` bytes asks for.
std::vector<std::string> rangeValues(std::uint64_t size) {
    std::vector<std::string> out;
    for (const auto& range : TqNetFileWorkerStatus::planRanges(size)) {
        out.push_back(range.rangeValue());
    }
    return out;
}

TEST(TqNetFileWorkerStatusTest, UpTo512KiBIsOneRangeUpTo1MiBTwoAndBeyondThreeWithTheLastOpen) {
    struct Case {
        std::uint64_t size;
        std::vector<std::string> ranges;
    };
    // At 524289 bytes the odd byte goes to the first half: bytes 0 to 262144 are 262145 bytes,
    // which leaves 262144 for the open one.
    const Case cases[] = {
        {0, {}},
        {1, {"bytes=0-"}},
        {524288, {"bytes=0-"}},
        {524289, {"bytes=0-262144", "bytes=262145-"}},
        {1000000, {"bytes=0-499999", "bytes=500000-"}},
        {1048577, {"bytes=0-349525", "bytes=349526-699051", "bytes=699052-"}},
        {3000000, {"bytes=0-999999", "bytes=1000000-1999999", "bytes=2000000-"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rangeValues(c.size), c.ranges) << c.size;
    }
}

TEST(TqNetFileWorkerStatusTest, AResumedRangeAsksFromWhatItHoldsToItsOwnEnd) {
    const TqNetFileWorkerStatus middle{349526, 699051, 100000};
    // 349526 + 100000 held bytes = 449526, the first byte still missing; the end does not move.
    EXPECT_EQ(middle.rangeValue(), "bytes=449526-699051");
    EXPECT_EQ(
        TqHTTPDownloadRequestOperation::requestWithURL("https://r/x", 1000000, 1999999, 400000)
            .headers,
        std::vector<std::string>{"Range: bytes=1400000-1999999"});
    // An end of 0 marks the open last range, so nothing follows the dash.
    EXPECT_EQ((TqNetFileWorkerStatus{699052, 0, 5}.rangeValue()), "bytes=699057-");

    // Complete when it holds its bytes: by its own end, or the file's for the last.
    EXPECT_FALSE((TqNetFileWorkerStatus{0, 349525, 349525}.isComplete(1048577)));
    // Both ends are inclusive, so 0 to 349525 holds 349526 bytes.
    EXPECT_TRUE((TqNetFileWorkerStatus{0, 349525, 349526}.isComplete(1048577)));
    EXPECT_FALSE((TqNetFileWorkerStatus{699052, 0, 349524}.isComplete(1048577)));
    // Without an end of its own, the range needs 1048577 - 699052 = 349525 bytes.
    EXPECT_TRUE((TqNetFileWorkerStatus{699052, 0, 349525}.isComplete(1048577)));
}

TEST(TqNetFileWorkerStatusTest, TheStatusFileReadsBackOnlyAsRangesOfThatFile) {
    const std::vector<TqNetFileWorkerStatus> ranges{
        {0, 349525, 10}, {349526, 699051, 0}, {699052, 0, 349525}};
    const std::string text = TqNetFileWorkerStatus::archive(ranges);
    // The 45 characters are the opening bracket, the first object and its comma, which also pins
    // the order of the fields.
    EXPECT_EQ(text.substr(0, 45), R"([{"begin":0,"end":349525,"currentLength":10},)");
    EXPECT_EQ(TqNetFileWorkerStatus::unarchive(text, 1048577), ranges);

    const char* refused[] = {
        "",
        "{}",
        "[1]",
        R"([{"begin":0,"end":9}])",                              // a number missing
        R"([{"begin":0,"end":9,"currentLength":-1}])",           // negative
        R"([{"begin":0,"end":9,"currentLength":"3"}])",          // text
        R"([{"begin":2000000,"end":0,"currentLength":0}])",      // beyond the file
        R"([{"begin":10,"end":5,"currentLength":0}])",           // ends before it begins
        R"([{"begin":0,"end":349525,"currentLength":349527}])",  // claims too much
        R"([{"begin":0,"end":1048577,"currentLength":0}])",      // ends past the file
        R"([{"begin":0,"end":9,"currentLength":0,"extra":1}])",  // not a range
    };
    for (const char* text : refused) {
        EXPECT_EQ(TqNetFileWorkerStatus::unarchive(text, 1048577), std::nullopt) << text;
    }
}

}  // namespace
