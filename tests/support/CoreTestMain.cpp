// Test entry point for the binaries that create no window (the stores, the receive): a core
// application only, so that nothing in them can reach for a display.
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
