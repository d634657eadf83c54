#pragma once

// What program this is and when it was built, for the log banner and the window title.
class ProgramInfo
{
public:
    static const char* version();
    static const char* compileDate();
    static const char* compileTime();
};
