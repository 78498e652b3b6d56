#include "opac_diagnostics.h"

#include "opac_api.h"

#include <QCoroProcess>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringMatcher>

#include <cstdio>

#if defined(Q_OS_WIN)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace opac {

namespace {

constexpr qint64 kRotateAbove = 10 * 1024 * 1024; // rotate only when strictly larger
const QByteArray kRotatedLine = QByteArrayLiteral("--- LOG ROTATED ---\n");

struct LogState {
    QString path;    // kept for the life of the process once worked out
    QFile file;      // kept open between lines; reopened after a failure
    qint64 size = 0; // length of the file, followed as lines are written
    qint64 second = -1;
    QByteArray secondText;  // "yyyy-MM-ddTHH:mm:ss" of `second`, local time
    bool checkFile = false; // set once a second: is the open file still the one at `path`?
};

LogState& state() {
    static LogState s;
    return s;
}

// Appends one line. Returns false when it could not be written; the caller never sees that.
bool appendLine(const QByteArray& line) {
    LogState& s = state();
    if (s.checkFile && s.file.isOpen()) {
        // A file removed while open takes every later line with it: start a new one. Asked once
        // a second, not for every line.
        s.checkFile = false;
        if (!QFileInfo::exists(s.file.fileName()))
            s.file.close();
    }
    if (!s.file.isOpen()) {
        const QString path = OpacDiagnostics::file();
        QDir().mkpath(QFileInfo(path).absolutePath()); // the folder may have gone with it
        s.file.setFileName(path);
        if (!s.file.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
        s.size = s.file.size();
        s.checkFile = false;
    }
    // Only this process writes the file (single instance), so the length is followed here rather
    // than asked of the file system for every line.
    if (s.size > kRotateAbove) {
        if (!s.file.resize(0) || s.file.write(kRotatedLine) != kRotatedLine.size()) {
            s.file.close();
            return false;
        }
        s.size = kRotatedLine.size();
    }
    if (s.file.write(line) != line.size() || !s.file.flush()) {
        s.file.close(); // reopened, and measured again, for the next line
        return false;
    }
    s.size += line.size();
    return true;
}

// Local ISO time without an offset; Qt keeps milliseconds only, so there are no microsecond digits.
// The local date and time of a second is worked out once: the conversion asks the time-zone
// database, which costs more than the rest of a line.
QByteArray localTimestamp(const QDateTime& time) {
    LogState& s = state();
    const qint64 msecs = time.toMSecsSinceEpoch();
    const qint64 second = msecs >= 0 ? msecs / 1000 : (msecs - 999) / 1000;
    if (second != s.second) {
        s.second = second;
        s.checkFile = true;
        s.secondText =
            QDateTime::fromSecsSinceEpoch(second).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1();
    }
    const int milli = int(msecs - second * 1000);
    const char digits[4] = {'.', char('0' + milli / 100), char('0' + milli / 10 % 10),
                            char('0' + milli % 10)};
    QByteArray stamp;
    stamp.reserve(s.secondText.size() + 4);
    stamp.append(s.secondText).append(digits, 4);
    return stamp;
}

// "[<local time>] <text>" and a line feed, in UTF-8: made in one buffer, as every line pays for it.
QByteArray lineBytes(const QString& message, const QDateTime& time) {
    const QByteArray stamp = localTimestamp(time);
    const QByteArray text = OpacDiagnostics::_redact(OpacDiagnostics::_fold(message)).toUtf8();
    QByteArray line;
    line.reserve(stamp.size() + text.size() + 4);
    line.append('[').append(stamp).append("] ", 2).append(text).append('\n');
    return line;
}

// Whether a keyword of the masking rules occurs, asked before any rule runs: most lines hold none.
// The matchers are made once; a case-insensitive QString::contains converts its needle per call.
bool mayHoldSecret(QStringView text) {
    static const QStringMatcher password(u"password", Qt::CaseInsensitive);
    static const QStringMatcher token(u"token", Qt::CaseInsensitive);
    static const QStringMatcher secret(u"secret", Qt::CaseInsensitive);
    return token.indexIn(text) >= 0 || password.indexIn(text) >= 0 || secret.indexIn(text) >= 0;
}

bool stderrIsConsole() {
#if defined(Q_OS_WIN)
    return _isatty(_fileno(stderr)) != 0;
#else
    return ::isatty(STDERR_FILENO) != 0;
#endif
}

} // namespace

QString OpacDiagnostics::_fold(const QString& message) {
    if (!message.contains(QLatin1Char('\r')) && !message.contains(QLatin1Char('\n')))
        return message;
    static const QRegularExpression breaks(QStringLiteral("[\r\n]+"));
    QString folded = message;
    folded.replace(breaks, QStringLiteral(" "));
    return folded;
}

QString OpacDiagnostics::_redact(const QString& text) {
    QString out = text;
    if (out.contains(u"Bearer")) {
        // The whole token up to the next white space: tokens such as "12|AbC..." occur.
        static const QRegularExpression bearer(QStringLiteral("Bearer\\s+\\S+"));
        out.replace(bearer, QStringLiteral("Bearer [REDACTED]"));
    }
    if (mayHoldSecret(out)) {
        // A value after a colon ("password": "x", access_token: x) would stay readable under the
        // rule below, which stops at the space after the colon: mask the whole quoted or bare
        // value, for key names that end in a keyword only ("secretary: Bob" is not a secret).
        static const QRegularExpression colonValue(
            QStringLiteral("(password|token|secret)\"?\\s*:\\s*(\"(?:[^\"\\\\]|\\\\.)*\"|[^ ,}]+)"),
            QRegularExpression::CaseInsensitiveOption);
        out.replace(colonValue, QStringLiteral("\\1=[REDACTED]"));
        static const QRegularExpression secret(QStringLiteral("(password|token|secret)=?\\s*[^ ,}]+"),
                                               QRegularExpression::CaseInsensitiveOption);
        out.replace(secret, QStringLiteral("\\1=[REDACTED]"));
    }
    return out;
}

QString OpacDiagnostics::_line(const QString& message, const QDateTime& localTime) {
    QByteArray line = lineBytes(message, localTime);
    line.chop(1);
    return QString::fromUtf8(line);
}

QString OpacDiagnostics::directory() {
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/OPAC");
    QDir().mkpath(folder);
    return folder;
}

QString OpacDiagnostics::file() {
    LogState& s = state();
    if (s.path.isEmpty())
        s.path = directory() + QStringLiteral("/opac.log");
    return s.path;
}

void OpacDiagnostics::_resetForTesting() {
    LogState& s = state();
    s.file.close();
    s.path.clear();
}

QCoro::Task<void> OpacDiagnostics::initialize() {
    co_await log(QStringLiteral("Application session started"));
}

QCoro::Task<void> OpacDiagnostics::log(QString message) {
    // Written before this call returns, so lines reach the file in call order whether or not the
    // caller waits; a failed write only loses this line.
    const QByteArray line = lineBytes(message, QDateTime::currentDateTimeUtc());
    // Straight to standard error, not through qDebug: a message handler that logs through here
    // must not recurse. Only when there is a console to show it (a terminal or a debugger's).
    static const bool console = stderrIsConsole();
    if (console)
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    try {
        appendLine(line);
    } catch (...) {
    }
    co_return;
}

QCoro::Task<void> OpacDiagnostics::error(QString context, QString error, QString stack) {
    co_await log(context + QStringLiteral(" ERROR: ") + error);
    co_await log(context + QStringLiteral(" STACK: ") + stack);
}

QCoro::Task<void> OpacDiagnostics::error(QString context, const std::exception& error, QString stack) {
    return OpacDiagnostics::error(std::move(context), opacErrorLogText(error), std::move(stack));
}

QCoro::Task<void> OpacDiagnostics::error(QString context, std::exception_ptr error, QString stack) {
    return OpacDiagnostics::error(std::move(context), opacErrorLogText(error), std::move(stack));
}

QCoro::Task<void> OpacDiagnostics::openFolder() {
    const QString folder = directory();
    if (!QFileInfo(folder).isDir())
        throw std::runtime_error("the log folder cannot be created");
#if defined(Q_OS_WIN)
    const QString program = QStringLiteral("explorer.exe");
#elif defined(Q_OS_MACOS)
    const QString program = QStringLiteral("open");
#else
    const QString program = QStringLiteral("xdg-open");
#endif
    QProcess process;
    process.setProgram(program);
    process.setArguments({QDir::toNativeSeparators(folder)});
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    auto coProcess = qCoro(process);
    if (!co_await coProcess.start())
        throw std::runtime_error("the file explorer cannot be started");
    co_await coProcess.waitForFinished(-1);
}

} // namespace opac
