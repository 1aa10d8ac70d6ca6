/*
 * Covers the URL helpers: ParseUrl splits text into its parts or rejects it, ParseQuery turns a
 * query into ordered name and value pairs, and PercentDecode undoes escapes. ParseUrl leaves
 * escapes as they are; decoding happens later, in the other two.
 */
#include "engine/net/Url.h"

#include <gtest/gtest.h>

namespace {

using engine::ParseQuery;
using engine::ParseUrl;
using engine::PercentDecode;
using Fields = std::vector<std::pair<std::string, std::string>>;

TEST(UrlTest, ParsesADeepLink) {
  auto url = ParseUrl("orbvane://play?theme=2");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "orbvane");
  EXPECT_EQ(url->host, "play");
  EXPECT_EQ(url->path, "");
  EXPECT_EQ(url->query, "theme=2");
  EXPECT_EQ(url->fragment, "");
  // -1 means the URL names no port.
  EXPECT_EQ(url->port, -1);
  EXPECT_EQ(ParseQuery(url->query), (Fields{{"theme", "2"}}));
}

TEST(UrlTest, ParsesEveryPartOfAnHttpUrl) {
  // Outer spaces are trimmed and the scheme is lowered, while the host keeps its case. The ? after
  // # belongs to the fragment.
  auto url = ParseUrl("  HTTPS://user:pw@Example.com:8443/a/b%20c?x=1&y=2#frag?not-query  ");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->userInfo, "user:pw");
  EXPECT_EQ(url->host, "Example.com");
  EXPECT_EQ(url->port, 8443);
  EXPECT_EQ(url->path, "/a/b%20c");
  EXPECT_EQ(url->query, "x=1&y=2");
  EXPECT_EQ(url->fragment, "frag?not-query");
}

TEST(UrlTest, ParsesIpv6AndUrlsWithoutAuthority) {
  auto v6 = ParseUrl("http://[::1]:8080/x");
  ASSERT_TRUE(v6);
  // The brackets stay part of the host, which keeps its colons apart from the port's.
  EXPECT_EQ(v6->host, "[::1]");
  EXPECT_EQ(v6->port, 8080);
  auto mail = ParseUrl("mailto:someone@example.com");
  ASSERT_TRUE(mail);
  EXPECT_EQ(mail->host, "");
  EXPECT_EQ(mail->path, "someone@example.com");
  auto file = ParseUrl("file:///tmp/x");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->host, "");
  EXPECT_EQ(file->path, "/tmp/x");
  auto bare = ParseUrl("orbvane://play");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->host, "play");
  EXPECT_EQ(bare->query, "");
}

TEST(UrlTest, RejectsMalformedText) {
  EXPECT_FALSE(ParseUrl(""));
  EXPECT_FALSE(ParseUrl("play?theme=2"));
  EXPECT_FALSE(ParseUrl("://play"));
  EXPECT_FALSE(ParseUrl("1abc://play"));
  EXPECT_FALSE(ParseUrl("or bvane://play"));
  EXPECT_FALSE(ParseUrl("orbvane://pl ay"));
  EXPECT_FALSE(ParseUrl("orbvane://play\n?x"));
  // Above 65535, the highest port.
  EXPECT_FALSE(ParseUrl("http://host:99999/"));
  EXPECT_FALSE(ParseUrl("http://host:80a/"));
  EXPECT_FALSE(ParseUrl("http://[::1/"));
  EXPECT_FALSE(ParseUrl("http://[::1]x/"));
}

TEST(UrlTest, QueryKeepsOrderAndDuplicatesAndDecodes) {
  // The empty piece between && is dropped, but "=v" is kept with an empty name.
  EXPECT_EQ(ParseQuery("a=1&b=x+y&a=%C3%A9&flag&&=v&c="),
            (Fields{{"a", "1"}, {"b", "x y"}, {"a", "é"}, {"flag", ""}, {"", "v"}, {"c", ""}}));
  EXPECT_EQ(ParseQuery("?theme=3"), (Fields{{"theme", "3"}}));
  // Splitting comes before decoding, so an escaped = or & stays inside the value.
  EXPECT_EQ(ParseQuery("k%2Bey=v%3D1%262"), (Fields{{"k+ey", "v=1&2"}}));
  EXPECT_TRUE(ParseQuery("").empty());
}

TEST(UrlTest, PercentDecodeLeavesBadEscapesAndPlusAlone) {
  EXPECT_EQ(PercentDecode("%41%62c"), "Abc");
  EXPECT_EQ(PercentDecode("100%"), "100%");
  EXPECT_EQ(PercentDecode("%4"), "%4");
  EXPECT_EQ(PercentDecode("%zz%4g"), "%zz%4g");
  // Only ParseQuery reads + as a space.
  EXPECT_EQ(PercentDecode("a+b"), "a+b");
  EXPECT_EQ(PercentDecode("%00"), std::string("\0", 1));
}

}  // namespace
