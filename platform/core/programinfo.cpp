/*
 * Date and time are those of this source file's own compilation, not of the link.
 */
#include "programinfo.h"

#ifndef VARO_PROGRAM_VERSION
#error "VARO_PROGRAM_VERSION must come from the build"
#endif

const char* ProgramInfo::version()
{
    return VARO_PROGRAM_VERSION;
}

const char* ProgramInfo::compileDate()
{
    return __DATE__;
}

const char* ProgramInfo::compileTime()
{
    return __TIME__;
}
