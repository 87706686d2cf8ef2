#include "TqProtocol/Util/URLHelper.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "Platform/TqBase64.h"
#include "Platform/TqClock.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/URLQueryParser.h"

namespace {

constexpr std::int64_t kNow = 1718000000123;

// The signature by its definition: the four texts sorted, joined, SHA-1 in
// lower-case hexadecimal.
std::string expectedSignature(std::vector<std::string> parts) {
    std::sort(parts.begin(), parts.end());
    std::string joined;
    for (const std::string& part : parts) {
        joined += part;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(joined.data(), joined.size(), digest, &length, EVP_sha1(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        char byte[3];
        std::snprintf(byte, sizeof byte, "%02x", digest[i]);
        hex += byte;
    }
    return hex;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

class URLHelperTest : public ::testing::Test {
protected:
    TqUrlSigningInfo organisation() const {
        TqUrlSigningInfo info;
        info.domain = "org.example";
        info.sessionId = "S-1";
        info.sessionKey = tq::Bytes{0x01, 0x02, 0xFE, 0xFF, 0x10};
        for (const char* server : {"https://web.org.example", "https://OPEN.org.example"}) {
            info.ownServers.push_back(*URLHelper::originOfUrl(server));
        }
        return info;
    }

    // The decoded query of a URL.
    static TqQueryParams query(const std::string& url) {
        return URLHelper::URLDecode(url).second.value_or(TqQueryParams{});
    }

    // Checks the signature parameters of a signed URL against the definition.
    void expectSignedFor(const std::string& url, const TqUrlSigningInfo& info) {
        const TqQueryParams params = query(url);
        ASSERT_TRUE(params.count("nonce")) << url;
        EXPECT_EQ(params.at("sessionId"), *info.sessionId);
        EXPECT_EQ(params.at("timestamp"), std::to_string(kNow));
        EXPECT_TRUE(std::regex_match(params.at("nonce"),
                                     std::regex("[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}")));
        EXPECT_EQ(params.at("signature"),
                  expectedSignature({params.at("nonce"), params.at("timestamp"),
                                     tq::base64Encode(*info.sessionKey), *info.sessionId}));
        EXPECT_EQ(params.at("record_domain"), *info.domain);
    }

    TqScopedVirtualClock clock{TqClock::WallTime(std::chrono::milliseconds(kNow))};
};

TEST_F(URLHelperTest, SignatureIsTheSha1OfTheSortedInputs) {
    const std::string signature = URLHelper::getSignature("n1", "1700", "sid", "a2V5");
    EXPECT_EQ(signature, expectedSignature({"n1", "1700", "sid", "a2V5"}));
    EXPECT_TRUE(std::regex_match(signature, std::regex("[0-9a-f]{40}")));
    // The order of the arguments does not matter, their contents do.
    EXPECT_EQ(URLHelper::getSignature("a2V5", "sid", "n1", "1700"), signature);
    EXPECT_NE(URLHelper::getSignature("n2", "1700", "sid", "a2V5"), signature);
    EXPECT_NE(URLHelper::getSignature("n1", "1701", "sid", "a2V5"), signature);
    // Plain code-unit order: upper case sorts before lower case.
    EXPECT_EQ(URLHelper::getSignature("b", "B", "a", "A"), expectedSignature({"A", "B", "a", "b"}));
}

TEST_F(URLHelperTest, OwnServerUrlsCarryAVerifiableSignature) {
    const TqUrlSigningInfo info = organisation();
    TqQueryParams params{{"app", "7"}};
    const auto url = URLHelper::TuqoraSecureUrl(params, "https://web.org.example/app", info);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->rfind("https://web.org.example/app?", 0), 0u) << *url;
    EXPECT_EQ(occurrences(*url, "?"), 1u);
    EXPECT_EQ(occurrences(*url, "&"), 5u);
    expectSignedFor(*url, info);
    EXPECT_EQ(query(*url).at("app"), "7");
    // The caller's dictionary holds what was added.
    EXPECT_EQ(params.size(), 6u);
    EXPECT_EQ(params.at("signature"), query(*url).at("signature"));

    // A source URL with "?" anywhere gets "&" only; host names compare without case.
    TqQueryParams more;
    const auto joined = URLHelper::TuqoraSecureUrlWithNoEncoding(
        more, "https://Open.Org.Example/list?page=2", info);
    EXPECT_EQ(joined->rfind("https://Open.Org.Example/list?page=2&", 0), 0u) << *joined;
    EXPECT_EQ(occurrences(*joined, "?"), 1u);
    expectSignedFor(*joined, info);
}

TEST_F(URLHelperTest, TwoSignaturesDifferInTimeNonceAndSignature) {
    const TqUrlSigningInfo info = organisation();
    TqQueryParams first;
    TqQueryParams second;
    URLHelper::TuqoraSecureUrl(first, "https://web.org.example/a", info);
    clock->advance(std::chrono::milliseconds(1));
    URLHelper::TuqoraSecureUrl(second, "https://web.org.example/a", info);
    for (const char* name : {"timestamp", "nonce", "signature"}) {
        EXPECT_NE(first.at(name), second.at(name)) << name;
    }
}

TEST_F(URLHelperTest, ForeignHostsNeverGetTheSession) {
    const TqUrlSigningInfo info = organisation();
    for (const char* source :
         {"https://evil.example/steal", "https://web.org.example.evil.example/",
          "http://web.org.example@evil.example/", "http://evil.example\\@web.org.example/",
          "https://evil.example/?to=https://web.org.example/", "web.org.example/app",
          "/relative/path", "http://web.org.example/app", "https://web.org.example:8443/app",
          "ftp://web.org.example/app"}) {
        TqQueryParams params{{"x", "1"}};
        const auto url = URLHelper::TuqoraSecureUrl(params, source, info);
        ASSERT_TRUE(url.has_value());
        const TqQueryParams got = query(*url);
        EXPECT_EQ(got.count("sessionId") + got.count("signature") + got.count("nonce") +
                      got.count("timestamp"),
                  0u)
            << *url;
        EXPECT_EQ(params.count("signature"), 0u);
        EXPECT_EQ(got.at("record_domain"), "org.example") << *url;
        EXPECT_EQ(got.at("x"), "1") << *url;
    }
    // However the link is marked.
    const std::string marked = URLHelper::TuqoraAuthUrl(
        "https://evil.example/connect/oauth2/authorize?tq-oauth=true", info, true, true);
    EXPECT_EQ(marked.find("signature="), std::string::npos) << marked;
    EXPECT_EQ(marked.find("sessionId="), std::string::npos) << marked;
}

TEST_F(URLHelperTest, WithoutASessionOnlyTheDomainAndParametersAreAdded) {
    TqUrlSigningInfo info = organisation();
    info.sessionKey.reset();
    TqQueryParams params{{"a", "b"}};
    const auto url = URLHelper::TuqoraSecureUrl(params, "https://web.org.example/p", info);
    EXPECT_EQ(*url, "https://web.org.example/p?a=b&record_domain=org.example");

    info.domain.reset();
    TqQueryParams stale{{"record_domain", "old"}};
    EXPECT_EQ(*URLHelper::TuqoraSecureUrl(stale, "https://web.org.example/p", info),
              "https://web.org.example/p");
    EXPECT_EQ(URLHelper::TuqoraSecureUrl(params, std::nullopt, info), std::nullopt);
    EXPECT_EQ(URLHelper::TuqoraSecureUrl(TqQueryParams{{"k", "v"}}, "http://h/p?q", false),
              "http://h/p?q&k=v");
}

TEST_F(URLHelperTest, ValuesAreEscapedWhileTheSignatureUsesTheRawValues) {
    TqUrlSigningInfo info = organisation();
    info.sessionId = "id+/=&x";
    TqQueryParams params{{"q", "a&b=c d"}, {"名", "文"}};
    const auto url =
        URLHelper::TuqoraSecureUrlWithNoEncoding(params, "https://web.org.example/s", info);
    EXPECT_NE(url->find("q=a%26b%3Dc%20d"), std::string::npos) << *url;
    EXPECT_NE(url->find("sessionId=id%2B%2F%3D%26x"), std::string::npos) << *url;
    EXPECT_NE(url->find("%E5%90%8D=%E6%96%87"), std::string::npos) << *url;
    EXPECT_EQ(query(*url).at("q"), "a&b=c d");
    expectSignedFor(*url, info);
}

TEST_F(URLHelperTest, EncodingEscapesTheSourceUrlOnce) {
    TqQueryParams none;
    EXPECT_EQ(URLHelper::TuqoraSecureUrl(none, "https://h/路 径?q=%E4%B8%AD", true),
              "https://h/%E8%B7%AF%20%E5%BE%84?q=%E4%B8%AD");
    EXPECT_EQ(URLHelper::TuqoraSecureUrl(none, "https://h/路 径", false), "https://h/路 径");
}

TEST_F(URLHelperTest, AuthUrlsAreSignedAfresh) {
    const TqUrlSigningInfo info = organisation();
    const std::string plain = "https://web.org.example/page?a=1";
    EXPECT_EQ(URLHelper::TuqoraAuthUrl(plain, info, false, true), plain);

    // An old signature is replaced by exactly one new set.
    const std::string old =
        "https://web.org.example/connect/oauth2/authorize?keep=a%20b&sessionId=old&timestamp=1"
        "&nonce=N&signature=deadbeef&record_domain=org.example";
    const std::string fresh = URLHelper::TuqoraAuthUrl(old, info, false, true);
    EXPECT_EQ(occurrences(fresh, "signature="), 1u) << fresh;
    EXPECT_EQ(occurrences(fresh, "record_domain="), 1u) << fresh;
    EXPECT_NE(fresh.find("keep=a%20b"), std::string::npos) << fresh;
    expectSignedFor(fresh, info);

    // Only some of the five: they stay, and a new set is appended.
    const std::string partial = "https://web.org.example/x?tq-oauth=true&sessionId=old";
    const std::string appended = URLHelper::TuqoraAuthUrl(partial, info, false, false);
    EXPECT_EQ(occurrences(appended, "sessionId="), 2u) << appended;
    EXPECT_EQ(appended.rfind(partial + "&", 0), 0u) << appended;

    // Forced: any URL.
    EXPECT_NE(URLHelper::TuqoraAuthUrl(plain, info, true, true).find("signature="),
              std::string::npos);
}

TEST(URLQueryTest, StrippingKeepsTheOtherParametersAsTheyWere) {
    const std::string signedUrl =
        "https://h/p?b=%2F&sessionId=s&timestamp=1&nonce=n&signature=x&record_domain=d&a=1#top";
    EXPECT_EQ(URLHelper::UrlFromTuqoraSecureUrl(signedUrl), "https://h/p?b=%2F&a=1#top");
    EXPECT_EQ(URLHelper::UrlFromTuqoraSecureUrl("https://h/p?sessionId=s&timestamp=1"),
              "https://h/p?sessionId=s&timestamp=1");
    EXPECT_EQ(URLHelper::UrlFromTuqoraSecureUrl(
                  "https://h/p?sessionId=s&timestamp=1&nonce=n&signature=x&record_domain=d"),
              "https://h/p");
}

TEST(URLQueryTest, QueryParsingAndRewriting) {
    const TqQueryParams parsed = tq::queryDirFromUrl("http://h/p?x=a=b&y=%20&y=2&flag#f=1");
    EXPECT_EQ(parsed, (TqQueryParams{{"x", "a=b"}, {"y", "2"}}));
    EXPECT_TRUE(tq::queryDirFromUrl("http://h/p").empty());
    EXPECT_TRUE(tq::queryDirFromUrl("not a url?x=1").empty());

    EXPECT_EQ(tq::setQueryWithDic({{"a", "1 2"}, {"b", "&"}}, "http://h/p?old=1#frag"),
              "http://h/p?a=1%202&b=%26#frag");
    EXPECT_EQ(tq::setQueryWithDic({}, "http://h/p?old=1"), "http://h/p");
    EXPECT_EQ(tq::setQueryWithDic({{"a", "1"}}, "bad url"), std::nullopt);
    EXPECT_EQ(tq::deleteQuerys("http://h/p?a=1&b=2&c=3", {"b"}), "http://h/p?a=1&c=3");
}

TEST(URLQueryTest, DecodingAQuery) {
    const auto none = URLHelper::URLDecode("http://h/p");
    EXPECT_EQ(none.first, "http://h/p");
    EXPECT_FALSE(none.second.has_value());

    const auto decoded =
        URLHelper::URLDecode("http://h/p?a=1&a=2&b&c=x+y%21&d=%zz&%E5%90%8D=%E6%96%87");
    EXPECT_EQ(decoded.first, "http://h/p");
    EXPECT_EQ(*decoded.second, (TqQueryParams{{"a", "2"}, {"c", "x y!"}, {"名", "文"}}));
    // A value that does not decode removes the name.
    EXPECT_EQ(*URLHelper::URLDecode("p?d=1&d=%FF").second, TqQueryParams{});

    EXPECT_EQ(URLHelper::StringDecode("a+b%20c"), "a b c");
    EXPECT_EQ(URLHelper::StringDecode("%E4%B8"), std::nullopt);
    EXPECT_EQ(URLHelper::StringDecode("100%"), std::nullopt);
}

TEST(URLQueryTest, WebFileUrls) {
    const std::pair<const char*, bool> cases[] = {
        {"https://h/download?fileName=report.pdf", true},
        {"https://h/download?id=1&fileName=%E6%8A%A5%E5%91%8A.docx", true},
        {"https://h/download?fileName=report", false},
        {"https://h/download?fileName=", false},
        {"https://h/download/fileName=report.pdf", false},
        {"file:///tmp/x?fileName=a.pdf", false},
        {"not a url ?fileName=a.pdf", true},
    };
    for (const auto& [url, file] : cases) {
        EXPECT_EQ(URLHelper::URLIsWebFileType(url), file) << url;
    }
}

TEST(URLQueryTest, EncodingTexts) {
    EXPECT_EQ(URLHelper::URLEncode("http://h/p?a=%20#x"), "http://h/p?a=%20#x");
    EXPECT_EQ(URLHelper::URLEncode("http://h/a b#c"), "http://h/a%20b#c");
    EXPECT_EQ(URLHelper::URLEncode("http://h/%E4%B8%AD 文"), "http://h/%E4%B8%AD%20%E6%96%87");
    EXPECT_EQ(CoreUtils::encodeToPercentEscapeString("a b!*'();:@&=+$,/?%#[]~._-"),
              "a%20b%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D~._-");
}

TEST(URLQueryTest, HostsAsLibcurlReadsThem) {
    EXPECT_EQ(URLHelper::hostOfUrl("https://Web.Example:8443/a?x=中文"), "web.example");
    EXPECT_EQ(URLHelper::hostOfUrl("http://own.example@evil.example/"), "evil.example");
    EXPECT_EQ(URLHelper::hostOfUrl("no host"), std::nullopt);
}

TEST(URLQueryTest, OwnServersMatchBySchemeHostAndPort) {
    const TqUrlOrigin own{"https", "own.example", 443};
    EXPECT_EQ(URLHelper::originOfUrl("HTTPS://OWN.example/a"), own);
    EXPECT_EQ(URLHelper::originOfUrl("http://own.example:8080/"),
              (TqUrlOrigin{"http", "own.example", 8080}));
    EXPECT_EQ(URLHelper::originOfUrl("/relative"), std::nullopt);

    const std::vector<TqUrlOrigin> servers = {own, {"http", "plain.example", 8080}};
    const std::pair<const char*, bool> cases[] = {
        {"https://OWN.example/", true},          {"https://own.example:443/x", true},
        {"http://own.example/", false},          {"https://own.example:8443/", false},
        {"http://plain.example:8080/x", true},   {"http://plain.example/x", false},
        {"https://plain.example:8080/x", false}, {"http://evil.example\\@own.example/", false},
    };
    for (const auto& [url, isOwn] : cases) {
        EXPECT_EQ(URLHelper::isOwnServer(url, servers), isOwn) << url;
    }

    // What a peer wrote is fetched only from an own web server, without
    // credentials.
    const std::vector<TqUrlOrigin> withFtp = {own, {"ftp", "own.example", 21}};
    const std::pair<const char*, bool> fetchable[] = {
        {"https://own.example/p.png", true},
        {"https://user@own.example/p.png", false},
        {"https://user:secret@own.example/p.png", false},
        {"https://:secret@own.example/p.png", false},
        {"ftp://own.example/p.png", false},
        {"https://127.0.0.1/p.png", false},
        {"https://own.example:8443/p.png", false},
        {"https://own.example\\@127.0.0.1/", false},
    };
    for (const auto& [url, ok] : fetchable) {
        EXPECT_EQ(URLHelper::isFetchableOwnUrl(url, withFtp), ok) << url;
    }
}

}  // namespace
