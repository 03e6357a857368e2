// Lookup tables and colour matrices: the client's tables go to the SDK in
// place, at full pointer width, with every number as its 32 bits.

#include <climits>
#include <cstdint>
#include <vector>

#include "tests/recording_sdk/recording_sdk.h"
#include "tests/support/method_test.h"

namespace {

using test::bits32;
using test::ComPtr;
using test::expect_args;
using test::pointer;
using test::widened;

// Each test calls a method on object_ and reads the recorded SDK call back through rec::last(),
// comparing the function name, the argument bits and the memory behind a pointer. The result
// variable starts at 7, which neither the 1 nor the 0 expected later can be mistaken for, so a
// result that was not stored shows.
class ColourTablesTest : public test::MethodTest {
protected:
};

TEST_F(ColourTablesTest, LookupTablesAreReadInPlace) {
    unsigned char lut[4] = {0, 1, 0x7F, 0xFF};
    struct Case {
        unsigned char* table;
        long length;
    };
    // No length is checked and no pointer tested: the SDK answers for them.
    for (const Case& c : {Case{lut, 4}, Case{lut, 0}, Case{lut, -5}, Case{nullptr, 256}}) {
        // Each pass starts from a clean recorder, because the pass before it ended with the colour
        // call answering 0.
        rec::reset();
        VARIANT_BOOL result = 7;
        ASSERT_EQ(object_->Setup8bitsLUT(LONG_MIN, c.table, c.length, &result), S_OK);
        rec::Call call = rec::last();
        EXPECT_EQ(call.name, "TolvexSetup8bitsLUT");
        expect_args(call, {widened(LONG_MIN), pointer(c.table), bits32(c.length)});
        // Bytes are compared only for a positive length: with 0 there is nothing to compare, with
        // -5 the range lut to lut + length would run backwards, and the null table has no bytes.
        if (c.table && c.length > 0) {
            EXPECT_EQ(call.arg(1).bytes, rec::Bytes(lut, lut + c.length));
        }
        EXPECT_EQ(result, 1);

        // The first call checks a result of 1 and this one a result of 0, so each pass covers both
        // answers.
        rec::set_result("TolvexSetup8bitsColorLUT", 0);
        ASSERT_EQ(object_->Setup8bitsColorLUT(-3, c.table, c.length, 2, -1, 0, 1, &result), S_OK);
        call = rec::last();
        EXPECT_EQ(call.name, "TolvexSetup8bitsColorLUT");
        expect_args(call,
                    {widened(-3), pointer(c.table), bits32(c.length), bits32(2), bits32(-1), bits32(0), bits32(1)});
        EXPECT_EQ(result, 0);
    }
}

TEST_F(ColourTablesTest, CustomMatrixIsReadInPlace) {
    float matrix[9] = {1.5f, -0.25f, 0, 0, 1, 0, 0, 0, 3.0e38f};
    VARIANT_BOOL result = 7;
    ASSERT_EQ(object_->SetupCustomMatrix(0x7FFFFFFF, matrix, &result), S_OK);
    rec::Call call = rec::last();
    EXPECT_EQ(call.name, "TolvexSetupCustomMatrix");
    expect_args(call, {widened(0x7FFFFFFF), pointer(matrix)});
    EXPECT_EQ(call.arg(1).bytes.f32(0), 1.5f);
    // f32 takes a byte offset, so the ninth element is at 8 * 4 = 32.
    EXPECT_EQ(call.arg(1).bytes.f32(32), 3.0e38f);
    EXPECT_EQ(result, 1);

    // A null matrix still returns S_OK and arrives at the SDK as null; the server does not refuse
    // it.
    ASSERT_EQ(object_->SetupCustomMatrix(1, nullptr, &result), S_OK);
    EXPECT_TRUE(rec::last().arg(1).is_null);
}

TEST_F(ColourTablesTest, CurrentMatrixIsWrittenByTheSdkAlone) {
    // One element more than the nine of the matrix. The tenth is a guard that must still be 0
    // after the call.
    float matrix[10] = {};
    VARIANT_BOOL result = 7;
    ASSERT_EQ(object_->GetCurrentMatrix(-1, matrix, &result), S_OK);
    rec::Call call = rec::last();
    EXPECT_EQ(call.name, "TolvexGetCurrentMatrix");
    expect_args(call, {widened(-1), pointer(matrix)});
    for (int k = 0; k < 9; ++k) EXPECT_EQ(matrix[k], call.arg(1).out.f32(4 * k)) << "element " << k;
    EXPECT_EQ(matrix[9], 0.0f) << "the server writes nothing of its own";
    EXPECT_EQ(result, 1);

    // A failed query leaves the array as the SDK left it.
    rec::set_result("TolvexGetCurrentMatrix", 0);
    // With a fill limit of 0 the recording SDK writes nothing either, so a non-zero element could
    // come only from the server.
    rec::set_fill_limit("TolvexGetCurrentMatrix", 0);
    float zeros[9] = {};
    ASSERT_EQ(object_->GetCurrentMatrix(1, zeros, &result), S_OK);
    EXPECT_EQ(result, 0);
    for (float value : zeros) EXPECT_EQ(value, 0.0f);

    ASSERT_EQ(object_->GetCurrentMatrix(1, nullptr, &result), S_OK);
    EXPECT_TRUE(rec::last().arg(1).is_null);
}

}  // namespace
