#pragma once

#include <QString>
#include <QTest>

// In a test's initTestCase(): when a service the test needs is missing (reason says why; empty when it is
// there), the test is skipped, or fails when the run must have every service (VARO_TEST_REQUIRE_SERVICES, as
// scripts/test and CI set it). A macro because QSKIP and QFAIL leave the calling function.
#define VARO_REQUIRE_SERVICE(reason)                                                                         \
    do {                                                                                                     \
        const QString varoMissingService = (reason);                                                         \
        if (!varoMissingService.isEmpty()) {                                                                 \
            if (qEnvironmentVariableIsSet("VARO_TEST_REQUIRE_SERVICES"))                                     \
                QFAIL(qPrintable(varoMissingService));                                                       \
            QSKIP(qPrintable(varoMissingService));                                                           \
        }                                                                                                    \
    } while (false)
