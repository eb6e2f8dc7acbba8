// What the run page says of a run that left files unwritten: how many and the first one.
#include "tools/batch/BatchPages.h"

#include "platform/kernel/Utf.h"

#include <gtest/gtest.h>

TEST(BatchRunPageText, NamesTheCountAndTheFirstFileNotWrittenAndNothingForAWholeRun)
{
    std::vector<BatchFileOutcome> outcomes(3);
    outcomes[0].source = u"/p/a.png";
    outcomes[0].written = true;
    outcomes[1].source = u"/p/b.png";
    outcomes[2].source = u"/p/c %n %s.png"; // a path is an argument, never a format
    EXPECT_EQ(U16View(DescribeBatchFailures(outcomes)), u"2 of 3 files were not written; the first: /p/b.png");
    outcomes[1].written = true;
    EXPECT_EQ(U16View(DescribeBatchFailures(outcomes)),
              u"1 of 3 files were not written; the first: /p/c %n %s.png");
    outcomes[2].written = true;
    EXPECT_TRUE(DescribeBatchFailures(outcomes).IsEmpty());
}
