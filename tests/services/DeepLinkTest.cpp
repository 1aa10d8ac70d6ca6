/*
 * Feeds ordinary, crowded and oversized links to BoundDeepLink and checks that the result still
 * parses, with surplus query members dropped whole and an uncut link returned unchanged.
 */
#include "services/DeepLink.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/net/Url.h"

namespace {

// Numbering starts at 0, so Members(2) gives m0=v&m1=v.
std::string Members(int count, const std::string& value = "v") {
  std::string query;
  for (int i = 0; i < count; ++i) query += (i ? "&m" : "m") + std::to_string(i) + "=" + value;
  return query;
}

TEST(DeepLinkBoundTest, LinksAreCutToWholeMembersWithinTheLimitsBeforeAnyParsing) {
  const std::string huge = "orbvane://play?theme=2&" + Members(200000);  // about 2.5 MB
  // The byte-limit row keeps theme and m0 to m25, which is 27 members in 7942 bytes; m26 would
  // bring it to 8247. In the empty-segments row, theme and 63 others make exactly 64, so nothing
  // is cut.
  const struct {
    const char* what;
    std::string link;
    bool cut;
    size_t members;  // the query members that remain
  } rows[] = {
      {"an ordinary link", "orbvane://play?theme=2#top", false, 1},
      {"64 members", "orbvane://play?" + Members(64), false, 64},
      {"65 members", "orbvane://play?" + Members(65) + "#frag", true, 64},
      {"empty segments are no members", "orbvane://play?&&theme=1&&" + Members(63) + "&&", false, 64},
      {"past the byte limit", "orbvane://play?theme=3&" + Members(40, std::string(300, 'x')), true, 27},
      {"a link of megabytes", huge, true, 64},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const BoundedLink bounded = BoundDeepLink(row.link);
    EXPECT_EQ(bounded.cut, row.cut);
    EXPECT_LE(bounded.text.size(), kMaxDeepLinkBytes);
    if (!row.cut) {
      EXPECT_EQ(bounded.text, row.link);
    }
    const auto url = engine::ParseUrl(bounded.text);
    ASSERT_TRUE(url);
    const auto query = engine::ParseQuery(url->query);
    EXPECT_EQ(query.size(), row.members);
    // No member is cut in the middle: every kept value is whole.
    for (const auto& [name, value] : query) {
      if (name.starts_with("m")) {
        EXPECT_TRUE(value == "v" || value == std::string(300, 'x')) << name;
      }
    }
  }
  // theme stands first in the huge link, so it survives the cut and its value can still be read.
  EXPECT_EQ(ThemeOfQuery(engine::ParseQuery(engine::ParseUrl(BoundDeepLink(huge).text)->query)), 2);
}

}  // namespace
