/*
 * Runs a page turn as a coroutine: it takes a picture of the spread in view, lays it over the
 * view, moves the view underneath to the target spread and takes a second picture. Both pictures
 * then go to the snapshot widget, which an animation drives from 0 to 1; one frame after its end
 * the pictures are dropped and the view shows again. A non-null `_fromImage` marks the view as
 * covered and blocks further turns. Each wait is followed by a check of `_ticket`, so a cancelled
 * turn stops there. `setViews()` has to come before `turn()`.
 */
#include "digital/digital_reader_page_turn.h"

#include "core/opac_diagnostics.h"
#include "core/opac_platform.h"
#include "digital/digital_pdf_turn.h"
#include "digital/digital_reader_math.h"
#include "widgets/opac_menu_popup.h"
#include "widgets/opac_snack_bar.h"

#include <QCoroTimer>
#include <QVariantAnimation>

#include <cxxabi.h>

#include <chrono>
#include <typeinfo>

namespace opac {

namespace {

// Looks at the spreads for a snapshot, one frame apart.
constexpr int kSnapshotFrames = 12;

// Gives the dynamic type of the error, such as "std::runtime_error", or the mangled name when
// demangling fails. The demangled buffer comes from malloc, hence `std::free`, which accepts null.
QString typeName(const std::exception& error) {
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &status);
    QString text = QString::fromLatin1(status == 0 && name ? name : typeid(error).name());
    std::free(name);
    return text;
}

// About one frame at 60 Hz. `_capture()` waits this long before each look, so its 12 looks take at
// least 192 ms.
QCoro::Task<> nextFrame() {
    co_await QCoro::sleepFor(std::chrono::milliseconds(16));
}

} // namespace

DigitalReaderPageTurn::DigitalReaderPageTurn(Host host, QObject* parent)
    : QObject(parent), _host(std::move(host)) {
    _animation = new QVariantAnimation(this);
    _animation->setDuration(kTurnMs);
    _animation->setStartValue(0.0);
    _animation->setEndValue(1.0);
    // The animation itself runs linearly; the easing is applied here, on the way to the widget.
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (_snapshotView)
            _snapshotView->setProgress(pdfTurnEase(value.toDouble()));
    });
    connect(_animation, &QVariantAnimation::finished, this, &DigitalReaderPageTurn::_onFinished);
}

void DigitalReaderPageTurn::setViews(PdfView* view, PdfTurnSnapshot* snapshotView) {
    _view = view;
    _snapshotView = snapshotView;
}

// Stricter than `!busy()`: the second picture must be gone and the animation stopped as well.
bool DigitalReaderPageTurn::idle() const {
    return !_turning && _fromImage.isNull() && _toImage.isNull() &&
           _animation->state() != QAbstractAnimation::Running;
}

// Drops the pictures without calling the host or the snapshot widget. A suspended turn sees
// `_closed` through `_current()` and ends when it resumes.
void DigitalReaderPageTurn::close() {
    _closed = true;
    _animation->stop();
    _fromImage = _toImage = QImage();
}

// A suspended turn that finds its ticket outdated returns without cleaning up, so the flag and the
// pictures are reset here.
void DigitalReaderPageTurn::cancel() {
    ++_ticket;
    _turning = false;
    _clear();
}

void DigitalReaderPageTurn::turn(int page, int direction, int pageCount) {
    if (busy() || !_view || !_snapshotView)
        return;
    opacLaunch(_turn(page, direction, pageCount), QStringLiteral("Digital PDF page turn"));
}

// Works from the first page of each spread: page 5 of 10 lies in (4, 5), so `from` is 4 and a
// forward move gives 6. Where there is no further spread, both are equal and nothing happens.
QCoro::Task<> DigitalReaderPageTurn::_turn(int page, int direction, int pageCount) {
    // The object may be deleted during a wait, so `self` is tested before any member is touched.
    QPointer<DigitalReaderPageTurn> self(this);
    const int from = pdfBookSpreadForPage(page, pageCount).start;
    const int to = pdfBookSpreadTarget(from, direction, pageCount);
    if (from == to)
        co_return;
    const int ticket = ++_ticket;
    _turning = true;
    _host.render(false);
    const PdfBookSpread fromSpread = pdfBookSpreadForPage(from, pageCount);
    const PdfBookSpread toSpread = pdfBookSpreadForPage(to, pageCount);
    const QSizeF view = _view->viewSize();
    const double fromWidth = _host.clipWidth(view, from, fromSpread.single());
    const double toWidth = _host.clipWidth(view, to, toSpread.single());

    std::optional<QImage> first = co_await _capture(std::nullopt, 1, ticket);
    if (!self || !_current(ticket))
        co_return;
    // The view has not moved yet, so there is nothing to roll back.
    if (!first || first->isNull()) {
        _turning = false;
        _host.render(false);
        _showRetry({});
        co_return;
    }
    _fromImage = *first;
    _snapshotView->setCover(_fromImage, fromWidth);
    _host.render(false);
    // Read before the jump, so that the second capture can tell later paints from earlier ones.
    const int serial = _host.paintSerial();

    // Moves only the view; the reader's own page is set back separately through `setPage`.
    auto rollBack = [this, from] {
        _view->setViewState(_host.spreadState(from));
        _view->setCurrentPage(from);
    };
    QString failure;
    bool failed = false;
    try {
        _view->setViewState(_host.spreadState(to));
        _view->setCurrentPage(to);
        std::optional<QImage> second = co_await _capture(serial, 2, ticket);
        if (!self || !_current(ticket))
            co_return;
        if (!second || second->isNull()) {
            rollBack();
            _host.setPage(from);
            _turning = false;
            _clear();
            _showRetry({});
            co_return;
        }
        _animation->stop();
        _host.setPage(to);
        _toImage = *second;
        // Makes an end-of-turn cleanup still pending from an earlier turn leave this one alone.
        ++_generation;
        _turning = false;
        _snapshotView->setTurn(_fromImage, _toImage, fromWidth, toWidth, fromSpread.single(),
                               toSpread.single(), direction > 0 ? -1 : 1);
        _host.render(true);
        const qint64 stored = _toImage.cacheKey();
        // By the time this runs the turn may have been cancelled or its picture replaced; the
        // ticket and the cache key rule out both.
        opacAfterFrame(this, [self, stored, ticket] {
            if (self && self->_current(ticket) && self->_host.reader->isVisible() &&
                self->_toImage.cacheKey() == stored) {
                self->_animation->setCurrentTime(0);
                self->_animation->start();
            }
        });
    } catch (const std::exception& error) {
        failed = true;
        failure = typeName(error);
    }
    if (!failed || !self || !_current(ticket))
        co_return;
    // Rolling back may throw too. That is only logged, so the page, the flag and the cover are
    // still reset below.
    try {
        rollBack();
    } catch (const std::exception& error) {
        opacLaunch(OpacDiagnostics::log(QStringLiteral("Digital PDF page turn rollback failed error=") +
                                        typeName(error)),
                   QStringLiteral("Digital PDF page turn"));
    }
    _host.setPage(from);
    _turning = false;
    _clear();
    _showRetry(failure);
}

// Gives no value both when the looks run out and when the turn was stopped, so callers check the
// ticket before treating it as a failure.
QCoro::Task<std::optional<QImage>> DigitalReaderPageTurn::_capture(std::optional<int> afterPaintSerial,
                                                                   int which, int ticket) {
    QPointer<DigitalReaderPageTurn> self(this);
    for (int k = 0; k < kSnapshotFrames; ++k) {
        co_await nextFrame();
        if (!self || !_current(ticket) || !_view)
            co_return std::nullopt;
        // Only the first two looks insist on a new paint. If the serial was 40 and stays 40, looks
        // 0 and 1 are skipped, and look 2 goes ahead anyway, because a covered view may not paint
        // at all.
        if (afterPaintSerial && _host.paintSerial() <= *afterPaintSerial && k < 2)
            continue;
        if (_host.snapshot) {
            if (std::optional<QImage> image = _host.snapshot(which)) {
                if (!image->isNull())
                    co_return image;
                continue;
            }
        }
        // The view may lie under the cover of the jump, where nothing paints it: take it directly,
        // once every tile of it is there.
        bool complete = false;
        QImage image = _view->snapshot(&complete);
        if (complete)
            co_return image;
    }
    co_return std::nullopt;
}

// Logs in every case, but shows the message only while the reader is open and visible. An empty
// name is logged as `canvas_not_ready`.
void DigitalReaderPageTurn::_showRetry(const QString& errorName) {
    opacLaunch(
        OpacDiagnostics::log(
            QStringLiteral("Digital PDF page turn unavailable source=%1 error=%2")
                .arg(_host.sourceKind, errorName.isEmpty() ? QStringLiteral("canvas_not_ready") : errorName)),
        QStringLiteral("Digital PDF page turn"));
    if (!_closed && _host.reader->isVisible())
        opacPlainSnackBar(_host.reader, _host.text("readerPageTurnRetry"), 3000);
}

// Emptying `_fromImage` is what ends `covering()`, so the host is told only afterwards.
void DigitalReaderPageTurn::_clear() {
    _animation->stop();
    _fromImage = QImage();
    _toImage = QImage();
    if (_snapshotView)
        _snapshotView->clear();
    _host.render(false);
}

void DigitalReaderPageTurn::_onFinished() {
    if (_closed || !_host.reader->isVisible())
        return;
    const int generation = _generation;
    QPointer<DigitalReaderPageTurn> self(this);
    // Waits a frame before uncovering the view. A newer turn has raised the generation, and a
    // restarted animation is running or short of its 900 ms, so neither is cleared by mistake.
    opacAfterFrame(this, [self, generation] {
        if (self && !self->_closed && self->_generation == generation &&
            self->_animation->state() == QAbstractAnimation::Stopped &&
            self->_animation->currentTime() >= self->_animation->duration()) {
            self->_clear();
            self->_host.render(false);
        }
    });
}

} // namespace opac
