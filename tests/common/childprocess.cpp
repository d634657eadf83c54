/*
 * Ties a child's life to the test through Linux's parent-death signal.
 */
#include "childprocess.h"

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>

void ChildProcess::endWithTest(QProcess& process)
{
    // Runs in the child before exec, so it must be set before start().
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}
