/*
 * Runs the notify tests under a QCoreApplication, capturing the log before Google Test starts.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "LogCapture.hpp"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    tolvane::testing_dbus::captureLog();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
