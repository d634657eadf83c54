#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

// Where a visitor's thumb images and passport photo live while they are on screen, and nowhere else.
//
// Everything goes under "<temp>/varo-visitor-<uid>" (0700, this user's own, never a link), in a folder of
// this run, "run-<pid>", held by the lock file "run-<pid>.lock" for as long as the process lives. Each use
// (one enrolment, one memo's photo) gets a folder of its own inside it and removes it when done. A run that
// ended without tidying up (killed, a power cut) leaves its folder behind with a lock nobody holds:
// removeLeftovers() at the next start takes such locks and removes their folders; a running program's
// folder keeps its lock and stays. GUI thread only.
class VisitorDataFolder
{
public:
    // The common folder, made when missing; empty when it cannot be made or is not this user's own folder.
    static QString rootPath();
    // This run's folder, made (after its lock) at the first call; empty when it cannot be made.
    static QString runPath();
    // A new folder for one use ("thumbs", "photo") inside this run's folder; a private folder of the
    // system's temporary location when this run has none (then a crash leaves it behind: logged).
    static std::unique_ptr<QTemporaryDir> makeFolder(const QString& purpose);
    // Removes what earlier runs left: their folders whose lock no living process holds. Returns how many.
    static int removeLeftovers();
};
