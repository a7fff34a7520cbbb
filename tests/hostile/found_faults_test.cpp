// Faults that fuzzing and the hostile files found, each kept as the small
// input that showed it. Some show only under Clang's
// UndefinedBehaviorSanitizer, which checks more than GCC's: scripts/fuzz
// runs these tests in its Clang build too.
#include <gtest/gtest.h>

#include "tests/platform/vcm/vcm_fixtures.h"

namespace hostile {
namespace {

using vcmtest::Bytes;

// An MPEG-4 visual object header whose video signal type names colour
// matrix 126, which no enumeration value has, and the start of a picture;
// found by fuzz_vcm. The decoder copies the byte into the picture's colour
// space as it is: reading it as the enumeration was undefined.
TEST(FoundFaults, AColourMatrixOutsideTheEnumerationDecodesAsAnUnknownOne) {
  BITMAPINFOHEADER header = testsupport::bitmapHeader(48, 32, 24, mmioFOURCC('D', 'I', 'V', 'X'));
  header.biSizeImage = 0;
  const Bytes frame = vcmtest::bytes({0x00, 0x00, 0x01, 0xB5, 0xA9, 0x2C, 0xC2, 0x45, 0x5F,
                                      0x87, 0x00, 0x00, 0x01, 0xB6, 0x00, 0x58, 0xCF});
  for (const vcmtest::OutputKind& kind : vcmtest::kPlayerOutputs) {
    vcmtest::Decoding decoding(vcmtest::formatBlock(header), header.biCompression, kind);
    ASSERT_EQ(decoding.beginResult(), ICERR_OK) << kind.name;
    EXPECT_EQ(decoding.decode(frame), ICERR_OK) << kind.name;
    EXPECT_TRUE(decoding.guardIntact()) << kind.name;
  }
}

}  // namespace
}  // namespace hostile
