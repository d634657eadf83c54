#pragma once

#include <QTest>

// A helper function that checks with QVERIFY, QCOMPARE or QTRY_* records its failure, but the check only
// returns from the helper: the test that called it would carry on past the failure. Call such helpers
// through this macro, which leaves the calling function as well once a check has failed:
//
//   VARO_CHECKED(install(workstation));
#define VARO_CHECKED(call)                                                                                   \
    do {                                                                                                     \
        call;                                                                                                \
        if (QTest::currentTestFailed())                                                                      \
            return;                                                                                          \
    } while (false)
