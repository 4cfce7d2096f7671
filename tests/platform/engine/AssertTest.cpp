// The programmer-error check: a replaced handler sees the failed expression, and VZ_VERIFY gives
// the caller the condition to refuse a value by.
#include <gtest/gtest.h>

#include <string>

#include "platform/engine/Assert.h"

namespace vz {
namespace {

int failures = 0;
std::string lastExpression;

void Record(const char* expression, const char*, int) {
    ++failures;
    lastExpression = expression;
}

TEST(Assert, AReplacedHandlerSeesEachFailedCheckAndVerifyGivesTheCondition) {
    failures = 0;
    const AssertHandler before = SetAssertHandler(&Record);
    const int two = 2;
    VZ_ASSERT(two == 2);
    EXPECT_EQ(failures, 0);
    VZ_ASSERT(two > 3);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(lastExpression, "two > 3");
    EXPECT_TRUE(VZ_VERIFY(two < 3));
    EXPECT_FALSE(VZ_VERIFY(two < 1));
    EXPECT_EQ(failures, 2);
    EXPECT_EQ(SetAssertHandler(before), &Record);
}

TEST(Assert, TheDefaultHandlerStopsTheProgramWithTheExpression) {
    EXPECT_DEATH(VZ_ASSERT(1 + 1 == 3), "check failed: 1 \\+ 1 == 3");
}

}  // namespace
}  // namespace vz
