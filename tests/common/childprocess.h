#pragma once

class QProcess;

// A server or simulator that a test starts must not outlive the test: when the test process dies (a crash, a
// time-out kill by ctest) the kernel ends the child too, so no stray server keeps a port or a CPU busy.
namespace ChildProcess {
void endWithTest(QProcess& process);
}
