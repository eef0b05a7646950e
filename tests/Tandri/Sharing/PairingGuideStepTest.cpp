/*
 * Fixes the raw values of the guide's steps as 1 to 4 in listing order, convertible both ways,
 * with the neighbouring values giving no step.
 */
#include "Tandri/Sharing/PairingGuideStep.h"

#include <gtest/gtest.h>

using tandri::PairingGuideStep;

TEST(PairingGuideStepTest, RawValuesOneToFour) {
    int expected = 1;
    for (PairingGuideStep step : tandri::allPairingGuideSteps()) {
        EXPECT_EQ(tandri::rawValue(step), expected);
        EXPECT_EQ(tandri::pairingGuideStepFromRawValue(expected), step);
        ++expected;
    }
    // One past the last step, which proves that exactly four were listed.
    EXPECT_EQ(expected, 5);
    EXPECT_EQ(tandri::pairingGuideStepFromRawValue(0), std::nullopt);
    EXPECT_EQ(tandri::pairingGuideStepFromRawValue(5), std::nullopt);
    EXPECT_EQ(tandri::pairingGuideStepFromRawValue(-1), std::nullopt);
}
