#pragma once

#include "digital/digital_epub_package.h"
#include "digital/digital_pdf_document.h"
#include "digital/digital_pdf_view.h"
#include "digital/digital_reader_header.h"
#include "digital/digital_reader_math.h"

#include <QCoroTask>
#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedLayout;
class QToolButton;
class QVariantAnimation;

namespace opac {

class EpubContinuousView;
class EpubPager;
class DigitalReaderPageTurn;
class PdfTurnSnapshot;

// Sees the reader's key presses before the focused element: Escape closes the reader anywhere; with
// page navigation on, the arrows and Page Up/Down move, unless the focus is in an editable text field.
class ReaderKeyboardScope : public QObject {
    Q_OBJECT
public:
    explicit ReaderKeyboardScope(QWidget* child);

    bool pageNavigationEnabled = false;
    std::function<void()> onPrevious;
    std::function<void()> onNext;
    std::function<void()> onClose;
    QWidget* child() const { return _child; }

    // True when the key was handled. `focus` is the focused widget (may be null).
    bool _handleKeyEvent(QKeyEvent* event, const QWidget* focus);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> _child;
};

// Whether the platform asks for fewer animations. There is no such setting on Linux; Windows keeps
// it as its client-area animation setting.
bool readerReduceAnimations();

// The reader's frame: the header with the page pill and the actions, the two reading layouts with
// the PDF view (zoom, spreads and the page turn) or the EPUB view, the keys, the loading overlay and
// the reports of reading progress.
class DigitalReaderFrame : public QWidget {
    Q_OBJECT
public:
    using OnProgress = std::function<QCoro::Task<void>(double progress, QString position)>;

    // Seams for tests: the engines and what a snapshot of the spreads gives.
    struct Seams {
        PdfBackendFactory pdfBackend;
        EpubArchiveFactory epubArchive;
        // Called for each look at the spreads during a turn (1 = the first snapshot of a turn,
        // 2 = the second); none keeps the real snapshot, a null image means no image yet.
        std::function<std::optional<QImage>(int snapshot)> snapshot;
    };
    static Seams& seams();

    DigitalReaderFrame(QString title, QString format, QUrl uri, OnProgress onProgress,
                       std::function<void()> onClose, QWidget* parent = nullptr);
    ~DigitalReaderFrame() override;

    bool isPdf() const { return _isPdf; }
    DigitalReaderLayout layout() const { return _layout; }
    void _setReaderLayout(DigitalReaderLayout layout);
    void _movePdfPage(int direction);
    void _moveEpubPage(int delta);
    void _applyPdfScale(PdfScaleMode mode);
    void _stepPdfScale(int direction);
    std::optional<double> _selectedPdfScale() const;
    QString _pdfCurrentScaleLabel() const;
    QString _pdfPageRangeLabel() const;

    // State, for tests and the header.
    int currentPage() const { return _currentPage; }
    int pageCount() const { return _pageCount; }
    bool pdfReady() const { return _pdfReady; }
    bool loadingSettled() const { return _loadingSettled; }
    bool turning() const;
    bool turnIdle() const;
    PdfScaleMode scaleMode() const { return _scaleMode; }
    std::optional<double> customZoom() const { return _customZoom; }
    int chapterIndex() const { return _chapterIndex; }
    int chapterCount() const { return _chapterCount; }
    PdfView* pdfView() const { return _pdfView; }
    PdfDocumentModel* pdfModel() const { return _pdfModel; }
    EpubPager* epubPager() const { return _pager; }
    EpubContinuousView* epubContinuous() const { return _continuous; }
    ReaderKeyboardScope* keyboardScope() const { return _keys; }
    QVariantAnimation* turnAnimation() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString _text(const char* key) const;
    // Sets a text of `widget` now and again whenever the reader is shown or the language changes: the
    // language comes from the route the reader is pushed into, which it does not know while it is
    // being made.
    void _translated(QWidget* widget, std::function<void()> apply);
    void _retranslate();
    // The direction of a button that shows its arrow after its text: against the reader's own.
    Qt::LayoutDirection _afterText() const {
        return layoutDirection() == Qt::RightToLeft ? Qt::LeftToRight : Qt::RightToLeft;
    }
    void _placeHeader();
    void _renderHeader();
    // The pages in view: the spread in the pages layout, the page in the continuous one.
    PdfBookSpread _shownSpread() const;
    void _buildPdf();
    void _buildEpub();
    void _renderPdfOverlays();
    void _renderEpub();
    QWidget* _loadingOverlay(QWidget* parent);
    QWidget* _message(QWidget* parent, const QString& text, bool errorIcon);

    QCoro::Task<> _loadPdf();
    QCoro::Task<> _loadEpubChapters();
    void _onPdfLoadFinished(bool ok, const QString& error);
    void _onPdfPagePaint(int page);
    void _onPdfPageChanged(int page);
    void _onPdfZoomChanged();
    void _reportPdfPage(int page);
    void _saveProgress(int index, int count);
    void _report(int position, double percent);
    void _restorePdfLayoutAnchor(int page, int generation);
    PdfView::ViewState _pdfBookSpreadMatrix(int page, PdfScaleMode mode, std::optional<double> zoom) const;
    QRectF _pdfBookSpreadRect(int page) const;
    double _pdfBookSpreadClipWidthFor(QSizeF size, int page) const;
    double _pdfSinglePageClipWidth(QSizeF size, int page) const;

    const QString _title;
    const QUrl _uri;
    const OnProgress _onProgress;
    const std::function<void()> _onClose;
    const bool _isPdf;

    DigitalReaderLayout _layout = DigitalReaderLayout::continuous;
    int _chapterIndex = 0;
    // The page (PDF) or chapter index (EPUB) last reported; the reader opens on page 1 or chapter 0,
    // which is never reported: opening a book must not overwrite the position the member reached.
    int _reportedPosition = 0;
    bool _pdfErrorLogged = false;
    bool _pdfLoadHandled = false;
    bool _pdfReady = false;
    bool _pdfFailed = false;
    bool _loadingSettled = false;
    bool _settlePending = false;
    int _paintSerial = 0;
    PdfScaleMode _scaleMode = PdfScaleMode::fitPage;
    std::optional<double> _customZoom;
    std::optional<double> _lastZoom;
    bool _zoomRefreshPending = false;
    bool _interacting = false;
    int _currentPage = 1;
    int _pageCount = 0;
    int _layoutGeneration = 0;
    int _chapterCount = 0;
    bool _closed = false;
    QList<QPair<QPointer<QWidget>, std::function<void()>>> _translations;

    // EPUB load: pending until the chapters or the failure's message key are there.
    bool _epubStarted = false;
    bool _contentPainted = false;
    bool _reanchoring = false;
    bool _epubPending = true;
    std::optional<QList<EpubChapter>> _epubChapters;
    QString _epubFailureKey;

    ReaderKeyboardScope* _keys = nullptr;
    DigitalReaderHeader* _header = nullptr;

    // Content.
    QWidget* _content = nullptr;
    PdfDocumentModel* _pdfModel = nullptr;
    PdfView* _pdfView = nullptr;
    PdfScrollTrack* _track = nullptr;
    PdfPageThumb* _thumb = nullptr;
    PdfTurnSnapshot* _turnView = nullptr;
    DigitalReaderPageTurn* _turn = nullptr;
    QWidget* _spine = nullptr;
    QWidget* _navBar = nullptr;
    QToolButton* _previous = nullptr;
    QToolButton* _next = nullptr;
    QLabel* _navLabel = nullptr;
    QWidget* _overlay = nullptr;
    QWidget* _errorPanel = nullptr;
    QWidget* _epubArea = nullptr;
    QStackedLayout* _epubStack = nullptr;
    EpubContinuousView* _continuous = nullptr;
    EpubPager* _pager = nullptr;
    QToolButton* _chapterPrevious = nullptr;
    QToolButton* _chapterNext = nullptr;
};

} // namespace opac
