/*
 * Tests semantic version parsing and precedence: which strings are refused, how versions order
 * against each other, and that build metadata is kept but ignored when comparing.
 */
#include "app/semver.h"

#include <gtest/gtest.h>

namespace veldrane {
namespace {

TEST(SemVer, RefusesWhatIsNotAVersion) {
  // Each string breaks one rule. The rules are: fewer or more than three parts, a prefix, leading
  // zeros, an empty pre-release or build part or identifier, non-numeric parts, surrounding space,
  // and a non-ASCII identifier.
  for (const char* text : {"", "1", "1.2", "v1.2.3", "1.2.3.4", "01.2.3", "1.2.3-", "1.2.3-a..b",
                           "1.2.3+", "1.2.3-01", "1.x.3", " 1.2.3", "1.2.3-α"}) {
    EXPECT_FALSE(parse_semver(text)) << text;
  }
}

TEST(SemVer, OrdersByPrecedence) {
  struct Case {
    const char* lower;
    const char* higher;
  };
  // Numeric identifiers compare as numbers and rank below alphanumeric ones. A pre-release ranks
  // below its release. When the leading identifiers are equal, the longer list ranks higher, so
  // alpha < alpha.1.
  const Case cases[] = {
      {"0.1.12", "0.1.13"},
      {"0.1.12", "0.2.0"},
      {"0.9.99", "1.0.0"},
      {"0.1.9", "0.1.10"},  // numbers, not text
      {"1.0.0-alpha", "1.0.0"},
      {"1.0.0-alpha", "1.0.0-alpha.1"},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
      {"1.0.0-alpha.beta", "1.0.0-beta"},
      {"1.0.0-beta.2", "1.0.0-beta.11"},
      {"1.0.0-beta.11", "1.0.0-rc.1"},
      {"1.0.0-rc.1", "1.0.0"},
  };
  for (const auto& c : cases) {
    auto lower = parse_semver(c.lower);
    auto higher = parse_semver(c.higher);
    ASSERT_TRUE(lower && higher) << c.lower << " " << c.higher;
    EXPECT_LT(compare_semver(*lower, *higher), 0) << c.lower << " < " << c.higher;
    EXPECT_GT(compare_semver(*higher, *lower), 0) << c.higher << " > " << c.lower;
  }
}

TEST(SemVer, BuildPartDoesNotOrder) {
  auto a = parse_semver("1.2.3+build.5");
  auto b = parse_semver("1.2.3+other");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(compare_semver(*a, *b), 0);
  EXPECT_EQ(a->build, "build.5");
}

}  // namespace
}  // namespace veldrane
