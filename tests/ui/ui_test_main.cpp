#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include "ui_test_support.h"

int main(int argc, char** argv) {
    // Listing the cases for ctest happens outside ctest's environment too; it needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Outside a desktop session (CI runs as root without one) Qt would warn about the
    // missing runtime folder in every test; give it a private one for the run.
    QTemporaryDir runtimeDir;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtimeDir.isValid()) {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir.path()));
    }
    failTestsOnWarnings();
    // A death test runs in a fresh copy of the program, which sets up its own application,
    // rather than in a fork of one that already has a window system connection.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Windows remember their size in the settings: never in the user's own.
    const QTemporaryDir config;
    if (!config.isValid()) {
        return 2;
    }
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    // Nor does a window closed with changes keep them among the user's own.
    const QTemporaryDir state;
    if (!state.isValid()) {
        return 2;
    }
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    // Nor is the tag cache the user's.
    const QTemporaryDir cache;
    if (!cache.isValid()) {
        return 2;
    }
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
