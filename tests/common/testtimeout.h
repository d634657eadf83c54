#pragma once

// The bound of a test's wait. A build that runs slower by design (the sanitizer build) gives its tests
// VARO_TEST_TIME_SCALE, and every bound passed through here grows by that factor; the normal build keeps its
// bounds as written. Only for waits whose bound is a timeout, never for a figure a test checks.
int testTimeout(int ms);
