#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <exception>

// The program's only log: "[<local ISO time>] <text>" per line in "OPAC/opac.log" of the
// application-support folder, line breaks folded, secrets masked, written in call order.
namespace opac {

class OpacDiagnostics {
public:
    // Writes "Application session started".
    static QCoro::Task<void> initialize();
    // Prints the line to standard error at once and appends it to the file behind every earlier
    // write. Never throws: a failed write is swallowed so that it never fails the caller.
    static QCoro::Task<void> log(QString message);
    // "<context> ERROR: <error>" then "<context> STACK: <stack>".
    static QCoro::Task<void> error(QString context, QString error, QString stack = {});
    static QCoro::Task<void> error(QString context, const std::exception& error, QString stack = {});
    static QCoro::Task<void> error(QString context, std::exception_ptr error, QString stack = {});

    // The log folder, created on every call.
    static QString directory();
    // The log file, worked out on first use and then kept.
    static QString file();
    // Opens the log folder in the system's file explorer.
    static QCoro::Task<void> openFolder();

    // Folding and masking of one message (no time stamp).
    static QString _fold(const QString& message);
    static QString _redact(const QString& text);
    // The full line for `message` at `localTime`.
    static QString _line(const QString& message, const QDateTime& localTime);
    // Forgets the kept file (tests move the application-support folder).
    static void _resetForTesting();
};

} // namespace opac
