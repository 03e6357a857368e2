// The record translations, bit for bit.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "object/records.h"

namespace {

using namespace tolvex;

// A record whose every byte differs, so that any misplaced field shows.
template <class Record>
Record patterned(std::uint8_t seed) {
    Record record;
    auto* bytes = reinterpret_cast<std::uint8_t*>(&record);
    // The bytes count up from the seed and wrap after 255, so they are distinct for records of up
    // to 256 bytes. Writing raw bytes like this requires a plain record type without constructors
    // or owned memory.
    for (std::size_t i = 0; i < sizeof(Record); ++i) bytes[i] = static_cast<std::uint8_t>(seed + i);
    return record;
}

template <class A, class B>
bool same_bytes(const A& a, std::size_t a_offset, const B& b, std::size_t b_offset, std::size_t size) {
    // Compares memory rather than values: a NaN is unequal to itself as a float, and 0.0 equals
    // -0.0 although their bits differ.
    return std::memcmp(reinterpret_cast<const std::uint8_t*>(&a) + a_offset,
                       reinterpret_cast<const std::uint8_t*>(&b) + b_offset, size) == 0;
}

TEST(Records, FrameFormatCrossesWholeBothWays) {
    auto client = patterned<TOLVEX_FRAME_FORMAT_COM>(1);
    client.xOffset = -5;
    client.width = -640;
    // 0xFFFF and 40000 don't fit a signed 16-bit number, and the sizes above are negative, so a
    // conversion that checked or widened them wrongly would change bytes.
    client.flagsY = 0xFFFF;
    client.subSample_binning_X = 40000;
    const TOLVEX_FRAME_FORMAT sdk = to_sdk_frame_format(client);
    EXPECT_TRUE(same_bytes(sdk, 0, client, 0, 28));

    // Filled from another seed, so a field that to_client_frame_format skipped would keep bytes
    // that differ from the client's.
    TOLVEX_FRAME_FORMAT_COM back = patterned<TOLVEX_FRAME_FORMAT_COM>(99);
    to_client_frame_format(sdk, back);
    EXPECT_TRUE(same_bytes(back, 0, client, 0, 28));
}

TEST(Records, ImageFormatCopiesSizeAsGivenAndQueriesSay52) {
    // Size is not checked or corrected on the way in, so even 0 and -1 must arrive as given.
    for (long size : {0L, 1L, 52L, 1000L, -1L}) {
        auto client = patterned<TOLVEX_IMAGE_FORMAT_COM>(3);
        client.Size = size;
        const TOLVEX_IMAGE_FORMAT sdk = to_sdk_image_format(client);
        EXPECT_TRUE(same_bytes(sdk, 0, client, 0, 52)) << "Size " << size;
    }
    const TOLVEX_IMAGE_FORMAT query = image_format_to_fill();
    // A query starts from a record that already states its own length, 52 bytes, independent of
    // what the client supplied.
    EXPECT_EQ(query.Size, 52);
    const auto sdk = patterned<TOLVEX_IMAGE_FORMAT>(7);
    TOLVEX_IMAGE_FORMAT_COM client{};
    to_client_image_format(sdk, client);
    EXPECT_TRUE(same_bytes(client, 0, sdk, 0, 52));
}

TEST(Records, SnapshotMovesFieldsAndPicksSlot76) {
    auto client = patterned<TOLVEX_SNAPSHOT_COM>(11);
    client.bufferLastFrame = 1;
    client.ulReserved1 = 7;
    // A signalling NaN and a denormal keep their exact bits.
    const std::uint32_t nan_bits = 0x7FA00001, denormal_bits = 0x00000001;
    // Copied as bytes because passing a signalling NaN through a float assignment may turn it into
    // a quiet one.
    std::memcpy(&client.exposure, &nan_bits, 4);
    std::memcpy(&client.flReserved2, &denormal_bits, 4);

    struct Case {
        SnapshotSlot76 slot;
        long expected;
    };
    for (const Case& c : {Case{SnapshotSlot76::ulReserved1, 7}, Case{SnapshotSlot76::bufferLastFrame, 1}}) {
        // The copied blocks leave out two client fields of four bytes, at offsets 24 and 80, but
        // the SDK record has room for one, at offset 76. The slot argument chooses between them;
        // the values 7 and 1 show which was taken. With one field fewer before them, client bytes
        // 28 to 79 land at 24 to 75, and 84 to 95 at 80 to 91.
        const TOLVEX_SNAPSHOT sdk = to_sdk_snapshot(client, c.slot);
        EXPECT_TRUE(same_bytes(sdk, 0, client, 0, 24)) << "exposure and the five gains stay put";
        EXPECT_TRUE(same_bytes(sdk, 24, client, 28, 52)) << "useStrobe_strobeFlags to exposureDelay move down by 4";
        EXPECT_EQ(sdk.bufferLastFrame_ulReserved1, c.expected);
        EXPECT_TRUE(same_bytes(sdk, 80, client, 84, 12)) << "ulReserved2 and the two float reserves";
    }
}

TEST(Records, ConversionParamsCrossWhole) {
    // A signalling NaN in Hue and a denormal in the last gain keep their bits;
    // Size is whatever the client put there.
    const std::uint32_t nan_bits = 0x7F812345, denormal_bits = 0x80000001;
    for (long size : {0L, 44L, 1000L}) {
        auto client = patterned<TOLVEX_CONVERSION_PARAMS_COM>(21);
        client.Size = size;
        // The number is carried over as it is, without being checked against the enumeration.
        client.DemosaicMethod = static_cast<TOLVEX_DEMOSAIC_METHOD>(5);
        std::memcpy(&client.Hue, &nan_bits, 4);
        std::memcpy(&client.DigitalWhiteBalanceVOrGainBlue, &denormal_bits, 4);
        const TOLVEX_CONVERSION_PARAMS sdk = to_sdk_conversion_params(client);
        EXPECT_TRUE(same_bytes(sdk, 0, client, 0, 44)) << "Size " << size;
    }
}

}  // namespace
