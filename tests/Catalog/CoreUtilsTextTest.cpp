#include <gtest/gtest.h>

#include "TqProtocol/Util/CoreUtils.h"

namespace {

TEST(CoreUtilsText, TrimsWhiteSpaceAndLineEndsAtBothEnds) {
    struct Case {
        std::string_view text;
        std::string_view trimmed;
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
    const char* plain[] = {
        "",    "hello world", "今天下午三点开会", "version 1.5.2", "file.txt and e.g. this", "a.b",
        "www", "://",         "user@localhost",
    };
    for (const char* text : plain) {
        EXPECT_FALSE(CoreUtils::detectTextURL(text)) << text;
    }
}

}  // namespace
