#pragma once

#include "core/opac_diagnostics.h"
#include "core/opac_platform.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringList>
#include <QThreadPool>

#include <exception>
#include <optional>

// Compares JSON values by their text, which also tells 14 from 14.0.
#define OPAC_COMPARE_JSON(actual, expected)                                                                  \
    QCOMPARE(QString::fromStdString((actual).dump()), QString::fromStdString((expected).dump()))

namespace opac::test {

// Runs a coroutine to its end in a local event loop and hands back its result or rethrows.
template <typename T> T await(QCoro::Task<T> task) {
    std::optional<T> result;
    std::exception_ptr failure;
    QEventLoop loop;
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto runner = run();
    if (!done)
        loop.exec();
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}

inline void await(QCoro::Task<void> task) {
    auto wrap = [](QCoro::Task<void> inner) -> QCoro::Task<bool> {
        co_await std::move(inner);
        co_return true;
    };
    await(wrap(std::move(task)));
}

template <typename T> T awaitTask(QCoro::Task<T> task) {
    return await(std::move(task));
}

// No request of the program is waiting for its answer (the backend's, pictures and content) and no
// work of it runs on the pool (a large reply being read). A loaded machine can hold an answer for
// longer than any fixed wait: a test that needs every answer in waits for this.
inline bool programIdle() {
    for (QNetworkAccessManager* network : {&opacApiNetwork(), &opacPlainNetwork()}) {
        for (const QNetworkReply* reply : network->findChildren<QNetworkReply*>()) {
            if (reply->isRunning())
                return false;
        }
    }
    return QThreadPool::globalInstance()->activeThreadCount() == 0;
}

// Lets deferred steps (after the next frame) run.
inline void settle() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// The lines of the diagnostics log written so far.
inline QStringList logLines() {
    QFile file(OpacDiagnostics::file());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Lines without their "[time] " prefix.
inline QStringList logTexts() {
    QStringList texts;
    for (const QString& line : logLines())
        texts << line.mid(line.indexOf(QLatin1String("] ")) + 2);
    return texts;
}

inline void clearLog() {
    QFile file(OpacDiagnostics::file());
    if (file.open(QIODevice::ReadWrite))
        file.resize(0);
    OpacDiagnostics::_resetForTesting(); // the log follows the length of its file itself
}

} // namespace opac::test
