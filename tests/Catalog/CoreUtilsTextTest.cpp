/*
 * Table-driven checks of how CoreUtils trims white space and finds links in UTF-8 text. The
 * trimming test asks for the trimmed text and for its length and expects both answers to agree.
 * The link tests first settle which whole strings hold a link, then take that detector as the
 * reference for LinkScan, which reads UTF-16 and answers by position.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Catalog/TqUtf16.h"
#include "TqProtocol/Util/CoreUtils.h"

namespace {

TEST(CoreUtilsText, TrimsWhiteSpaceAndLineEndsAtBothEnds) {
    struct Case {
        std::string_view text;
        std::string_view trimmed;
        // Counted in UTF-16 units, not bytes or characters: "a😀" is 3, one unit for the letter and
        // two for the surrogate pair.
        std::uint64_t length;
    } cases[] = {
        {" \t\r\nword \n\t", "word", 4},
        {"   ", "", 0},
        {"", "", 0},
        {"\u3000中文 字\u00A0\u2028", "中文 字", 4},
        {"\u200Bx", "\u200Bx", 2},  // a zero-width space is not white space
        {" a😀 ", "a😀", 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CoreUtils::stringByTrimmingWhitespace(c.text), c.trimmed) << c.text;
        EXPECT_EQ(CoreUtils::lengthOfStringByTrimmingWhitespace(c.text), c.length) << c.text;
    }
}

TEST(CoreUtilsText, DetectsLinksAnywhereInTheText) {
    const char* links[] = {
        "see https://example.org/a?b=1",
        "访问www.baidu.com了解",
        "ftp://files.example.net",
        "打开 tuqora.cn/app 看看",
        "HTTP://EXAMPLE.COM",
        "mail zhang.san@example.com.cn please",
        "example.com:8080/path",
    };
    for (const char* text : links) {
        EXPECT_TRUE(CoreUtils::detectTextURL(text)) << text;
    }
    // Dots, "www" or "://" alone do not make a link, nor does a mail address whose host has no
    // dot.
    const char* plain[] = {
        "",    "hello world", "今天下午三点开会", "version 1.5.2", "file.txt and e.g. this", "a.b",
        "www", "://",         "user@localhost",
    };
    for (const char* text : plain) {
        EXPECT_FALSE(CoreUtils::detectTextURL(text)) << text;
    }
}

// The scan answers, position after position, what detectTextURL answers for
// the rest of the text from there, whether it is asked at every position or
// only at some.
TEST(CoreUtilsText, ALinkScanAnswersAsTheDetectorOfEachRest) {
    const char* texts[] = {
        "www. www. www. https://docs.tuqora.test/x",
        "访问www.baidu.com了解 www.好",
        "xwww.abc.qq and www.a.b",
        "http://x.test/www.y.test/z www. end",
        "www.a://,www.a://,www.a://,b",
        "mail zhang.san@example.com.cn www. then text",
        "tuqora.cn/app，www.x。www.y.z",
        "www.",
        "wwwwww.a.b.www",
        "",
    };
    for (const char* utf8 : texts) {
        const std::u16string text = tq::toUtf16(utf8);
        for (const std::size_t step : {std::size_t{1}, std::size_t{3}}) {
            // A new scan for each step, since one scan is asked at rising positions only.
            CoreUtils::LinkScan scan(text);
            // Runs up to two positions past the last unit, where the answer must be false. The
            // size check below comes first because substr throws once i is greater than the size,
            // as with i = 1 for the empty text.
            for (std::size_t i = 0; i < text.size() + 2; i += step) {
                const bool expected =
                    i < text.size() &&
                    CoreUtils::detectTextURL(tq::fromUtf16(std::u16string_view(text).substr(i)));
                EXPECT_EQ(scan.linkFrom(i), expected) << utf8 << " from " << i << " by " << step;
            }
        }
    }
}

}  // namespace
