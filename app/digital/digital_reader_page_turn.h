#pragma once

#include "digital/digital_pdf_view.h"

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace opac {

class PdfTurnSnapshot;

// The page turn of the PDF pages layout: a snapshot of the spread in view covers the view while it
// jumps to the next spread; once a second snapshot is there, the leaf turns between the two over 900
// ms. A turn whose snapshots do not come in time is rolled back and the member is told to try again.
class DigitalReaderPageTurn : public QObject {
    Q_OBJECT
public:
    // What the turn asks of the reader.
    struct Host {
        QWidget* reader = nullptr;        // shows the message; turns play only while it is visible
        QString sourceKind;               // for the log
        std::function<int()> paintSerial; // counts the view's paints
        // The view state that shows the spread of `page` at the reader's scale.
        std::function<PdfView::ViewState(int page)> spreadState;
        // The width of the strip that shows the spread of `page` (`single`: its page alone) in a view
        // of `size`.
        std::function<double(QSizeF size, int page, bool single)> clipWidth;
        // The reader stands at `page`: the end of a turn, or its start again after a failure.
        std::function<void(int page)> setPage;
        // The turn's state changed: the reader places its overlays (and renders its header).
        std::function<void(bool header)> render;
        std::function<QString(const char* key)> text;
        // Tests: what a look at the spreads gives (1 = the first snapshot of a turn, 2 = the second);
        // none keeps the real snapshot, a null image means no image yet.
        std::function<std::optional<QImage>(int snapshot)> snapshot;
    };

    static constexpr int kTurnMs = 900;

    DigitalReaderPageTurn(Host host, QObject* parent);

    // The view turned and the widget that draws the turn over it (PDF only).
    void setViews(PdfView* view, PdfTurnSnapshot* snapshotView);
    // Turns from the spread of `page` one spread in `direction`; nothing while a turn is on.
    void turn(int page, int direction, int pageCount);
    // Ends a turn at once (a layout switch): one still capturing stops at its next step, without
    // moving the view, covering it or starting its animation.
    void cancel();
    // The reader closes: nothing more is done.
    void close();

    // Snapshots are being taken.
    bool turning() const { return _turning; }
    // The snapshot of the spread before the turn covers the view.
    bool covering() const { return !_fromImage.isNull(); }
    bool busy() const { return _turning || covering(); }
    bool idle() const;
    QVariantAnimation* animation() const { return _animation; }

private:
    QCoro::Task<> _turn(int page, int direction, int pageCount);
    QCoro::Task<std::optional<QImage>> _capture(std::optional<int> afterPaintSerial, int which, int ticket);
    // The turn of `ticket` is still the one on: not cancelled, not replaced, the reader not closed.
    bool _current(int ticket) const { return !_closed && ticket == _ticket; }
    void _showRetry(const QString& errorName);
    void _clear();
    void _onFinished();

    const Host _host;
    QPointer<PdfView> _view;
    QPointer<PdfTurnSnapshot> _snapshotView;
    QVariantAnimation* _animation = nullptr;
    bool _closed = false;
    bool _turning = false;
    int _generation = 0;
    // Raised by every turn and every cancel: only the turn that raised it last may go on.
    int _ticket = 0;
    QImage _fromImage;
    QImage _toImage;
};

} // namespace opac
