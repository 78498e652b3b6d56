/*
 * Moves a function to the global thread pool and hands its outcome back through a future, with a
 * thrown exception carried as an ordinary result.
 */
#include "opac_run_away.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <memory>

namespace opac {

QCoro::Task<void> opacRunAway(std::function<void()> work) {
    // Shared so that the job, which needs the move-only QPromise, can still be copied.
    auto promise = std::make_shared<QPromise<std::exception_ptr>>();
    QFuture<std::exception_ptr> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)] {
        std::exception_ptr failure;
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        promise->addResult(failure);
        promise->finish();
    });
    const std::exception_ptr failure = co_await future;
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace opac
