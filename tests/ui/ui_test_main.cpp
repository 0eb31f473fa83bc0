#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    // Listing the cases for ctest happens outside ctest's environment too; it needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
