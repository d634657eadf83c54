#pragma once

#include <QString>

namespace ks::config {

// The configuration folder of the process. Set once at start, before anything reads a file from it.
class Info
{
public:
    static void pathInitialize(const QString& dir);
    // The folder given to pathInitialize, or application directory + "/config" when it was never called.
    static QString path();
    static bool isInitialized();
    // Absolute path of a file in the configuration folder.
    static QString filePath(const QString& fileName);
};

} // namespace ks::config
