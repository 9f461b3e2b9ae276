// The main of every test executable: GoogleTest's, plus the singleton resets
// after each test (see SingletonReset.h).
#include "tests/support/SingletonReset.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {
class ResetAfterEachTest : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { engine::test::resetSingletons(); }
};
} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResetAfterEachTest);
    return RUN_ALL_TESTS();
}
