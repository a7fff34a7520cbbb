// The window's presentation pairs as the player learns them from its blits.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "PresentationBeat.h"

namespace {

// An empty nextAt means that no answer is expected, and pace is then not compared.
struct BeatCase {
  const char* name;
  std::vector<DWORD> passes;  // when each pass copied the picture out
  DWORD asked;                // when a tick asks
  std::optional<DWORD> nextAt;
  DWORD pace = 0;
};

class Beat : public testing::TestWithParam<BeatCase> {};

TEST_P(Beat, TellsWhenTheNextPairPutsAPictureOnTheScreen) {
  const BeatCase& c = GetParam();
  CPresentationBeat beat;
  for (DWORD at : c.passes) beat.Presented(at);
  DWORD nextAt = 0, pace = 0;
  const bool known = beat.NextAfter(c.asked, nextAt, pace);
  ASSERT_EQ(known, c.nextAt.has_value());
  if (!known) return;
  EXPECT_EQ(nextAt, *c.nextAt);
  EXPECT_EQ(pace, c.pace);
}

// The pace is the distance between pairs, and the answer counts from the second pass: 1043 + 42 =
// 1085, and with slow passes 1060 + 42 = 1102. Asked at 1090, a pair due at 1084 is given as 1090.
// At 1130 the last pass is 88 ms old, more than 2 * 42, so there is no answer. Across the wrap,
// 0xFFFFFFF0 to 0x1A is still 42, and 0x1A + 42 = 0x44.
INSTANTIATE_TEST_SUITE_P(
    Passes, Beat,
    testing::Values(BeatCase{"OnePairTellsNoPace", {1000, 1000}, 1010, std::nullopt},
                    BeatCase{"PairsAPaceApart", {1000, 1001, 1042, 1043}, 1050, 1085, 42},
                    BeatCase{"SlowPassesAreTimedByTheSecond", {1000, 1018, 1042, 1060}, 1061, 1102, 42},
                    BeatCase{"APairDueAlreadyComesAtOnce", {1000, 1000, 1042, 1042}, 1090, 1090, 42},
                    BeatCase{"NoPassesForTwoPacesIsAModalLoop", {1000, 1000, 1042, 1042}, 1130, std::nullopt},
                    BeatCase{"AfterAModalLoopThePaceIsLearntAgain", {1000, 1000, 1042, 1042, 3000, 3000}, 3010,
                             std::nullopt},
                    BeatCase{"TheClockWrapsBetweenPairs",
                             {0xFFFFFFF0u, 0xFFFFFFF0u, 0x1Au, 0x1Au}, 0x20u, 0x44u, 42}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
