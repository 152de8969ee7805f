#pragma once

#include <QApplication>
#include <QTest>

// Gives the test process a settings store and runtime folder of its own, in a temporary folder
// that lives as long as the process, so that no test touches the user's real settings.
void IsolateTestEnvironment();

// Like QTEST_MAIN, with the environment isolated before the application object exists.
#define VEXLIN_TEST_MAIN(TestClass)                                                                \
    int main(int argc, char** argv) {                                                              \
        IsolateTestEnvironment();                                                                  \
        QApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestClass tc;                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
