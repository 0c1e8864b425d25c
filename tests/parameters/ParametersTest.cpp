// The parameter table is the one source of what the engine derives from the host parameters: which
// record field each row feeds, whether it glides or latches, and which targets are clamped. The
// expectations are written out here by hand, so a row edited by mistake shows.

#include "parameters/Parameters.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
using quenda::Params;
namespace index = quenda::index;

/** Identifiers of the rows whose engine field is one of the fields. */
template <std::size_t size>
std::set<std::string> idsOf(const std::array<float Params::*, size>& fields)
{
    std::set<std::string> ids;
    for (const auto& row : quenda::specs)
        for (const auto field : fields)
            if (row.field != nullptr && row.field == field)
                ids.insert(row.id);
    return ids;
}

TEST(ParameterTable, GlidingAndLatchedFieldsAreTheOnesTheEngineSmoothsAndSwitches)
{
    EXPECT_EQ(idsOf(quenda::smoothedFields),
              (std::set<std::string> {"x",    "depth",    "width",     "wet",    "decay",   "damping", "size",
                                      "gain", "height",   "yaw",       "pitch",  "roll",    "micX",    "micY",
                                      "micZ", "predelay", "globalWet", "wetLow", "wetHigh", "micYaw"}));
    EXPECT_EQ(idsOf(quenda::latchedFields), (std::set<std::string> {"profile", "autoaim", "air", "distance",
                                                                    "directivity", "invertWet", "mode"}));
    EXPECT_EQ(quenda::smoothedFields.size(), 20u);
    EXPECT_EQ(quenda::latchedFields.size(), 7u);
}

TEST(ParameterTable, RecordFieldsAreFilledFromRowsZeroToSeventeenThenTwentyThreeToThirtyOne)
{
    const std::array<int, Params::numFields> expected {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                                       14, 15, 16, 17, 23, 24, 25, 26, 27, 28, 29, 30, 31};
    EXPECT_EQ(quenda::engineParameterIndices, expected);

    // Each index names the row whose field is that position of the record.
    for (int f = 0; f < Params::numFields; ++f)
        EXPECT_EQ(quenda::specs[static_cast<std::size_t>(
                                    quenda::engineParameterIndices[static_cast<std::size_t>(f)])]
                      .field,
                  Params::fields[static_cast<std::size_t>(f)])
            << "field " << f;
}

TEST(ParameterTable, TheEngineClampsTheBoundedStageAndRoomTargetsOnly)
{
    std::set<std::string> clamped;
    for (const auto& row : quenda::specs)
        if (row.clampedInEngine)
        {
            clamped.insert(row.id);
            EXPECT_NE(row.field, nullptr) << row.id;
        }
    EXPECT_EQ(clamped,
              (std::set<std::string> {"x", "depth", "width", "wet", "decay", "damping", "size", "gain"}));
}

TEST(ParameterTable, RowsOutsideTheEngineHaveNoFieldAndNoMotion)
{
    for (const int i :
         {index::mute, index::solo, index::bypass, index::hidden, index::group, index::groupLink,
          index::useIR, index::hoaStereo, index::maxRE, index::lfeGain, index::fieldYaw})
    {
        const auto& row = quenda::specs[static_cast<std::size_t>(i)];
        EXPECT_EQ(row.field, nullptr) << row.id;
        EXPECT_EQ(row.motion, quenda::Motion::none) << row.id;
        EXPECT_FALSE(row.clampedInEngine) << row.id;
    }
}

} // namespace
