#pragma once

#include <QString>
#include <QtGlobal>

// The program's log: every message of level info and above, in one fixed pattern, appended as one CR LF
// record to "logs/report_yy_MM_dd.txt" beside the executable. The file is opened and closed per record, so
// the day's file follows the date of each record and a deleted "logs" folder comes back at the next message.
// Debug messages are dropped. Safe to call from any thread: one mutex keeps records whole.
// Files are made 0640 and the folder 0770 (less the umask). A symbolic link or anything but a plain file in
// the place of the day's file is never written through; standard output says so. A day's file grows to its
// bound at most: then one record says that records are dropped, and the next day's file starts with their
// count.

// Sets the message pattern, installs ksMessageHandler and writes the session banner.
void initLogsHandler();
void ksMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text);
// What a day's file may grow to by default: 50 MB.
constexpr qint64 defaultLogsDayBound = 50 * 1000 * 1000;
qint64 logsDayBound();
void setLogsDayBound(qint64 bytes);

// Appends one formatted record to today's file; when the file cannot be opened, says why on standard output.
void writeLogMessage(const QString& text);

// The folder that holds "logs": the application directory unless set (tests write into a temporary folder).
QString logsBaseDirectory();
void setLogsBaseDirectory(const QString& directory);
