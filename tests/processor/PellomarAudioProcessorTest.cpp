#include "processor/PellomarAudioProcessor.h"

#include <gtest/gtest.h>

TEST (PellomarAudioProcessor, CoefficientsAt48k)
{
    PellomarAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 64);
    processor.updateCoefficients();
    EXPECT_GT (processor.dcFilter.b0, 0.99);
}
