#include "digital/digital_epub_view.h"

#include "widgets/opac_theme.h"

#include "digital/digital_epub_package.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QEasingCurve>
#include <QElapsedTimer>
#include <QEvent>
#include <QGlyphRun>
#include <QMatrix4x4>
#include <QMutex>
#include <QPainter>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextList>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <limits>

namespace opac {

QString epubRenderableHtml(const QString& html) {
    static const QRegularExpression blocks(
        QStringLiteral("<(/?)(section|figure|figcaption|article|aside|header|footer|nav|main)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = html;
    out.replace(blocks, QStringLiteral("<\\1div"));
    return out;
}

namespace {

QVariant emptyEpubResource(int type) {
    // Something empty, never nothing: for nothing the text document goes on to read the name from the
    // working folder itself.
    if (type == QTextDocument::ImageResource) {
        QImage blank(1, 1, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::transparent);
        return blank;
    }
    return QByteArray("");
}

// Loads nothing for the chapter (as EpubChapterView::loadResource), also while it is parsed off the
// UI thread, where no view is there to ask.
class EpubChapterDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl&) override { return emptyEpubResource(type); }
};

// Holds back the text layout's own timer, which lays a document out in steps that double up to
// 200,000 characters: one such step of a large chapter takes longer than the window may wait.
class HoldTimers : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Timer; }
};

// Where to cut a block's text of `text` so that its first part is at most `most` characters: after
// a line break if there is one in the second half, else at a place where a line may break, else
// (text with no such place) anywhere but inside a character.
qsizetype blockCut(QStringView text, qsizetype most) {
    const qsizetype lineBreak = text.left(most).lastIndexOf(QChar::LineSeparator);
    if (lineBreak >= most / 2)
        return lineBreak + 1;
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text.left(most + 1).toString());
    lines.setPosition(int(most));
    if (!lines.isAtBoundary())
        lines.toPreviousBoundary();
    if (lines.position() >= most / 2)
        return lines.position();
    return text[most - 1].isHighSurrogate() ? most - 1 : most;
}

// A text block is laid out in one step however long it is, so a chapter that is one paragraph of a
// million characters would hold the window for a second or more. Blocks longer than
// kEpubBlockChars are cut into blocks that follow one another with no space between them: at a line
// break the cut does not show; elsewhere the line before it ends early.
void cutLongBlocks(QTextDocument* document) {
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (block.length() - 1 <= kEpubBlockChars)
            continue;
        const QString text = block.text();
        QList<qsizetype> cuts;
        for (qsizetype from = 0; text.size() - from > kEpubBlockChars;) {
            from += blockCut(QStringView(text).mid(from), kEpubBlockChars);
            cuts << from;
        }
        // From the end, so that the places before stay where they are.
        QTextCursor cursor(document);
        for (auto cut = cuts.crbegin(); cut != cuts.crend(); ++cut) {
            cursor.setPosition(block.position() + int(*cut));
            if (text[*cut - 1] == QChar::LineSeparator)
                cursor.deletePreviousChar();
            cursor.insertBlock();
        }
        // The parts join: no margin between them, no indent of a first line and no list mark after the
        // first. `block` ends on the last part.
        const QTextBlockFormat whole = block.blockFormat();
        QTextList* list = block.textList();
        for (qsizetype part = 0; part <= cuts.size(); ++part) {
            QTextBlockFormat format = whole;
            if (part > 0) {
                format.setTopMargin(0);
                format.setTextIndent(0);
                if (list) {
                    list->remove(block);
                    format = block.blockFormat();
                    format.setTopMargin(0);
                    format.setTextIndent(0);
                    format.setIndent(list->format().indent());
                }
            }
            if (part < cuts.size())
                format.setBottomMargin(0);
            QTextCursor(block).setBlockFormat(format);
            if (part < cuts.size())
                block = block.next();
        }
    }
}

// Whether the fonts of this machine show a character, as the text layout finds it: the font's own
// glyph or one of its fallback fonts'. The layout looks a character that no font has up in every
// fallback font (a few hundred of them) each time it shapes it, some 0.1 ms for each character of a
// Japanese book on a machine without a Japanese font; this looks each character up once.
class FontCoverage {
public:
    // The characters of `text` that the text layout never looks up in the fallback fonts.
    static bool ignored(char32_t c) {
        return c == '\n' || c == '\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator ||
               QChar::category(c) == QChar::Other_Control;
    }
    static FontCoverage& instance() {
        static FontCoverage coverage;
        return coverage;
    }
    // Every character of `text` is known to be shown; printable ASCII (as the markup is written) is
    // taken as shown.
    bool allShown(QStringView text) {
        QMutexLocker lock(&_mutex);
        for (const char32_t c : text.toUcs4())
            if ((c < 0x20 || c > 0x7E) && !ignored(c) && _shown.value(c, Unknown) != Shown)
                return false;
        return true;
    }
    bool shows(char32_t c, const QFont& font) {
        {
            QMutexLocker lock(&_mutex);
            if (const State known = _shown.value(c, Unknown); known != Unknown)
                return known == Shown;
        }
        const bool shown = lookUp(c, font);
        QMutexLocker lock(&_mutex);
        _shown.insert(c, shown ? Shown : Missing);
        return shown;
    }

private:
    enum State : char { Unknown, Shown, Missing };
    static bool lookUp(char32_t c, const QFont& font) {
        QTextLayout layout(QString::fromUcs4(&c, 1), font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        for (const QGlyphRun& run : runs)
            for (const quint32 glyph : run.glyphIndexes())
                if (glyph == 0)
                    return false;
        return true;
    }
    QMutex _mutex;
    QHash<char32_t, State> _shown;
};

// Text that no font of the machine shows is set without font merging: it shows as the same empty
// boxes, and the layout no longer looks every such character up in all fallback fonts. The text
// itself stays as it is (a copy holds the characters).
void markUnshownText(QTextDocument* document) {
    FontCoverage& coverage = FontCoverage::instance();
    const QFont font = document->defaultFont();
    // Looked up once per character of the document; most are plain Latin.
    QList<char> known(0x10000, 0); // 0 unknown, 1 shown, 2 missing
    auto shown = [&](char32_t c) {
        if (FontCoverage::ignored(c))
            return true;
        if (c >= 0x10000)
            return coverage.shows(c, font);
        char& state = known[qsizetype(c)];
        if (state == 0)
            state = coverage.shows(c, font) ? 1 : 2;
        return state == 1;
    };
    QTextCharFormat unmerged;
    unmerged.setFontStyleStrategy(QFont::NoFontMerging);
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        QList<std::pair<int, int>> runs; // from, to
        for (qsizetype i = 0; i < text.size();) {
            const bool pair =
                text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
            const char32_t c = pair ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
            const qsizetype width = pair ? 2 : 1;
            if (!shown(c)) {
                if (!runs.isEmpty() && runs.last().second == int(i))
                    runs.last().second = int(i + width);
                else
                    runs.append({int(i), int(i + width)});
            }
            i += width;
        }
        for (const auto& [from, to] : std::as_const(runs)) {
            QTextCursor cursor(document);
            cursor.setPosition(block.position() + from);
            cursor.setPosition(block.position() + to, QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(unmerged);
        }
    }
}

// The chapter's text document, with no layout yet (any thread).
QTextDocument* chapterDocument(const QString& html, const QFont& font) {
    auto* document = new EpubChapterDocument;
    document->setDocumentMargin(0);
    document->setDefaultFont(font);
    document->setHtml(html);
    cutLongBlocks(document);
    markUnshownText(document);
    return document;
}

} // namespace

bool EpubChapterView::preparesLater(const EpubChapter& chapter) {
    // A chapter with characters not yet looked up in the fonts is parsed off the UI thread too: the
    // look-up of a character that no font shows costs as much as laying out a hundred that one does.
    return chapter.html.size() > kInlineChars || !FontCoverage::instance().allShown(chapter.html);
}

EpubChapterView::EpubChapterView(const EpubChapter& chapter, int index, QWidget* parent, Parse parse)
    : QTextBrowser(parent), _index(index) {
    setObjectName(QStringLiteral("digital-epub-chapter-%1").arg(index));
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFocusPolicy(Qt::ClickFocus);
    document()->setDocumentMargin(0);
    // Flat on the reading surface: no field border or padding of the application's style, so that the
    // full height below is exact.
    opacFollowThemeStyle(this, [this] {
        const OpacColorScheme scheme = opacSchemeOf(this);
        return QStringLiteral(
                   "QTextBrowser { border: none; padding: 0; margin: 0; background: %1; color: %2; }")
            .arg(scheme.surface.name(), scheme.onSurface.name());
    });
    // The search paths stay empty and loadResource answers nothing, so no name reaches the disk.
    setSearchPaths({});
    if (parse == Parse::AtOnce || !preparesLater(chapter)) {
        // Laid out once its text is set without font merging where no font shows it.
        QTextDocument* document = chapterDocument(epubRenderableHtml(chapter.html), font());
        document->setParent(this);
        setDocument(document);
        return;
    }
    // Parsed in a worker thread (a text document may be built there and moved), then laid out here a
    // slice at a time. Until then the view is empty and keeps the height it was given.
    _parsing = true;
    QPointer<EpubChapterView> self(this);
    QThread* ui = thread();
    // The markup is rewritten there too: a pass over a chapter of megabytes.
    const QString html = chapter.html;
    const QFont font = this->font();
    QThreadPool::globalInstance()->start([self, ui, html, font] {
        auto document =
            std::make_shared<std::unique_ptr<QTextDocument>>(chapterDocument(epubRenderableHtml(html), font));
        (*document)->moveToThread(ui);
        // Delivered on the UI thread; a view closed meanwhile, or a program ending first, deletes it.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, document] {
                if (self)
                    self->_adopt(document->release());
            },
            Qt::QueuedConnection);
    });
}

QVariant EpubChapterView::loadResource(int type, const QUrl&) {
    return emptyEpubResource(type);
}

int EpubChapterView::columnFor(int width) {
    return std::max(1, std::min(kColumnWidth, width - 2 * kSideMargin));
}

void EpubChapterView::_adopt(QTextDocument* document) {
    _parsing = false;
    document->setParent(this);
    // At the column's width from the start: with none, every paragraph is one line, and the text
    // layout's first step, which ends after a height, lays out a chapter of long paragraphs whole.
    document->setTextWidth(columnFor(width()));
    // The view makes the document's layout, whose timer is held before it first fires.
    setDocument(document);
    _holdLayoutTimers();
    _layOutLater();
}

void EpubChapterView::_holdLayoutTimers() {
    if (_holdQtLayout)
        return;
    _holdQtLayout = new HoldTimers(this);
    document()->documentLayout()->installEventFilter(_holdQtLayout);
}

// Lays out the chapters that wait for it, a slice of kEpubSliceMs per turn of the event loop for all
// of them together (the first made first): a slice each, all in one turn, would add up.
class EpubLayoutTurns : public QObject {
public:
    static EpubLayoutTurns* instance() {
        static QPointer<EpubLayoutTurns> turns;
        if (!turns)
            turns = new EpubLayoutTurns(QCoreApplication::instance());
        return turns;
    }
    void add(EpubChapterView* view) {
        if (!_waiting.contains(view))
            _waiting.append(view);
        _timer.start();
    }

private:
    explicit EpubLayoutTurns(QObject* parent) : QObject(parent) {
        _timer.setInterval(0);
        connect(&_timer, &QTimer::timeout, this, &EpubLayoutTurns::_turn);
    }
    void _turn() {
        QElapsedTimer clock;
        clock.start();
        while (!_waiting.isEmpty() && clock.elapsed() < kEpubSliceMs) {
            const QPointer<EpubChapterView> view = _waiting.first();
            // Finished (and not laid out again meanwhile by its new height), or closed.
            if (!view || (view->_layOutSlice(clock) && !view->_slicing))
                _waiting.removeAll(view);
        }
        if (_waiting.isEmpty())
            _timer.stop();
    }
    QTimer _timer;
    QList<QPointer<EpubChapterView>> _waiting;
};

void EpubChapterView::_layOutLater() {
    _nextBlock = document()->begin();
    _slicing = true;
    EpubLayoutTurns::instance()->add(this);
}

bool EpubChapterView::_layOutSlice(const QElapsedTimer& clock) {
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    // Laying out the blocks up to one lays out no further than that block.
    while (_nextBlock.isValid() && clock.elapsed() < kEpubSliceMs) {
        layout->blockBoundingRect(_nextBlock);
        _nextBlock = _nextBlock.next();
    }
    if (_nextBlock.isValid())
        return false;
    _slicing = false;
    delete _holdQtLayout;
    _holdQtLayout = nullptr;
    if (_full)
        setFixedHeight(heightForWidth(width()));
    return true;
}

void EpubChapterView::setFullHeight(bool full) {
    _full = full;
    setVerticalScrollBarPolicy(full ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(full);
    setSizePolicy(policy);
    updateGeometry();
}

void EpubChapterView::_fitColumn(int width) {
    const int column = columnFor(width);
    const int side = std::max(kSideMargin, (width - column) / 2);
    const QMargins margins(side, kTopMargin, std::max(0, width - side - column), kTopMargin);
    // The viewport's own resize comes back here too: set the margins only when they change.
    if (viewportMargins() != margins)
        setViewportMargins(margins);
}

int EpubChapterView::heightForWidth(int width) const {
    // A chapter still being parsed stands in at a page's height.
    if (_parsing)
        return kPreparingHeight;
    const int column = columnFor(width);
    QTextDocument* doc = document();
    if (!qFuzzyCompare(doc->textWidth(), double(column))) {
        // A large chapter is laid out again a slice at a time.
        const bool large = doc->characterCount() > kInlineChars;
        auto* self = const_cast<EpubChapterView*>(this);
        if (large)
            self->_holdLayoutTimers();
        doc->setTextWidth(column);
        if (large)
            self->_layOutLater();
    }
    // Meanwhile it keeps the height it has.
    if (_slicing)
        return height();
    return int(std::ceil(doc->size().height())) + 2 * kTopMargin;
}

void EpubChapterView::resizeEvent(QResizeEvent* event) {
    _fitColumn(width());
    // A large chapter laid out again at a new width: a slice at a time, not in the text layout's own
    // growing steps.
    const bool relayout =
        !_parsing && event->oldSize().width() != width() && document()->characterCount() > kInlineChars;
    if (relayout)
        _holdLayoutTimers();
    QTextBrowser::resizeEvent(event);
    if (relayout)
        _layOutLater();
    if (_full && !_slicing && height() != heightForWidth(width()))
        setFixedHeight(heightForWidth(width()));
}

// --- continuous ---

EpubContinuousView::EpubContinuousView(QList<EpubChapter> chapters, QWidget* parent)
    : QAbstractScrollArea(parent), _chapters(std::move(chapters)) {
    setObjectName(QStringLiteral("digital-epub-continuous"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(20);
    _heights.fill(EpubChapterView::kPreparingHeight, _chapters.size());
    _tops.fill(0, _chapters.size() + 1);
    _views.fill(nullptr, _chapters.size());
    _more = new QTimer(this);
    _more->setSingleShot(true);
    _more->setInterval(0);
    connect(_more, &QTimer::timeout, this, &EpubContinuousView::_materialize);
    _layOut(0);
    viewport()->installEventFilter(this);
}

EpubChapterView* EpubContinuousView::chapterView(int index) const {
    return index >= 0 && index < _views.size() ? _views[index].data() : nullptr;
}

void EpubContinuousView::_layOut(int from) {
    for (qsizetype i = std::max(0, from); i < _chapters.size(); ++i)
        _tops[i + 1] = _tops[i] + _heights[i];
    QScrollBar* bar = verticalScrollBar();
    const qint64 most = std::max<qint64>(0, _tops.last() - viewport()->height());
    bar->setPageStep(viewport()->height());
    bar->setRange(0, int(std::min<qint64>(most, std::numeric_limits<int>::max())));
    _place();
}

void EpubContinuousView::_place() {
    const qint64 top = verticalScrollBar()->value();
    for (qsizetype i = 0; i < _views.size(); ++i)
        if (EpubChapterView* view = _views[i])
            view->move(0, int(_tops[i] - top));
}

int EpubContinuousView::_chapterAt(qint64 y) const {
    // The first chapter whose bottom lies below y, or the last.
    const auto it = std::upper_bound(_tops.cbegin() + 1, _tops.cend(), y);
    return int(std::min<qsizetype>(it - _tops.cbegin() - 1, _chapters.size() - 1));
}

void EpubContinuousView::scrollContentsBy(int, int) {
    _place();
    _materialize();
    _release(false);
    _trackChapter();
}

void EpubContinuousView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Only the chapters near the view are laid out again; the others keep the height they had until
    // they come near again.
    _release(true);
    const int width = viewport()->width();
    for (const auto& view : std::as_const(_views)) {
        if (!view)
            continue;
        view->resize(width, view->height());
        view->setFixedHeight(view->heightForWidth(width));
    }
    _layOut(0);
    _materialize();
}

void EpubContinuousView::_release(bool all) {
    const qint64 top = verticalScrollBar()->value();
    const int height = viewport()->height();
    // Views this far from the visible part are let go (`all`: every view not within one view's
    // height, as after a resize, when each kept view is laid out again).
    const int reach = all ? height : 4 * height;
    const qint64 from = top - reach, to = top + height + reach;
    for (qsizetype i = 0; i < _views.size(); ++i) {
        if (!_views[i] || (_tops[i + 1] >= from && _tops[i] <= to))
            continue;
        delete _views[i].data();
        _views[i] = nullptr;
    }
}

bool EpubContinuousView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport() && event->type() == QEvent::Show)
        _materialize();
    // A made chapter that takes its full height moves the chapters below it.
    if (event->type() == QEvent::Resize && watched != viewport()) {
        if (auto* view = qobject_cast<EpubChapterView*>(watched);
            view && chapterView(view->index()) == view) {
            const int i = view->index();
            if (_heights[i] != view->height()) {
                _heights[i] = view->height();
                _layOut(i);
                if (!_more->isActive())
                    _more->start();
            }
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void EpubContinuousView::_materialize() {
    if (_chapters.isEmpty() || !viewport()->isVisible())
        return;
    QElapsedTimer clock;
    clock.start();
    const qint64 top = verticalScrollBar()->value();
    const int height = viewport()->height();
    const int width = viewport()->width();
    // Chapters within one view's height of the visible part are made, as many as fit one slice; the
    // rest in the next turn.
    const qint64 to = top + 2 * height;
    for (int i = _chapterAt(top - height); i < _chapters.size() && _tops[i] <= to; ++i) {
        if (_views[i])
            continue;
        if (clock.elapsed() >= kEpubSliceMs) {
            _more->start();
            return;
        }
        auto* view = new EpubChapterView(_chapters[i], i, viewport());
        view->setFullHeight(true);
        view->setGeometry(0, int(_tops[i] - top), width, _heights[i]);
        _views[i] = view;
        view->installEventFilter(this);
        view->setFixedHeight(view->heightForWidth(width));
        view->show();
    }
}

void EpubContinuousView::_trackChapter() {
    // Only the member's scrolling moves the report, not chapters growing to their full height.
    const int under = _chapterAt(qint64(verticalScrollBar()->value()) + viewport()->height() / 2);
    if (under != _inView && under >= 0) {
        _inView = under;
        Q_EMIT chapterInViewChanged(under);
    }
}

// --- pages ---

EpubPager::EpubPager(QList<EpubChapter> chapters, QWidget* parent)
    : QWidget(parent), _chapters(std::move(chapters)) {
    setObjectName(QStringLiteral("digital-epub-pager"));
    _animation = new QVariantAnimation(this);
    _animation->setDuration(kMoveMs);
    _animation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (!_configuring)
            _setPosition(value.toDouble());
    });
    connect(_animation, &QVariantAnimation::finished, this, [this] {
        _snapshots.clear();
        _showLive(page());
        Q_EMIT movingChanged(false);
    });
    if (!_chapters.isEmpty())
        _showLive(0);
}

bool EpubPager::isMoving() const {
    return _animation->state() == QAbstractAnimation::Running;
}

void EpubPager::animateTo(int target) {
    if (_chapters.isEmpty())
        return;
    target = std::clamp(target, 0, int(_chapters.size()) - 1);
    if (target == page() && !isMoving())
        return;
    // The live view is drawn as a snapshot while the pages move.
    if (_live) {
        _snapshots.insert(_live->index(), _snapshot(_live->index()));
        _live->hide();
    }
    // A finished animation stands at its end: new ends would move it there and back before it
    // starts, and the pager would pass through (and report) pages it never shows.
    _configuring = true;
    _animation->stop();
    _animation->setStartValue(_position);
    _animation->setEndValue(double(target));
    _configuring = false;
    Q_EMIT movingChanged(true);
    _animation->start();
}

void EpubPager::_setPosition(double position) {
    _position = position;
    update();
    if (page() != _reported) {
        _reported = page();
        Q_EMIT pageChanged(_reported);
    }
}

void EpubPager::_showLive(int index) {
    if (_live && _live->index() != index) {
        _live->deleteLater();
        _live = nullptr;
    }
    if (!_live) {
        _live = new EpubChapterView(_chapters[index], index, this);
        _live->setGeometry(rect());
    }
    _live->show();
}

QImage EpubPager::_snapshot(int index) {
    const auto it = _snapshots.constFind(index);
    if (it != _snapshots.constEnd())
        return *it;
    // One pixel per logical pixel of the page, as the text would show at rest.
    QImage image(size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(opacSchemeOf(this).surface);
    // A long chapter is not parsed for a picture that shows for less than a second: it turns in blank.
    if (_live && _live->index() == index) {
        _live->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    } else if (_chapters[index].html.size() <= EpubChapterView::kSnapshotChars) {
        EpubChapterView view(_chapters[index], index, nullptr, EpubChapterView::Parse::AtOnce);
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.resize(size());
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    _snapshots.insert(index, image);
    return image;
}

void EpubPager::resizeEvent(QResizeEvent*) {
    if (_live)
        _live->setGeometry(rect());
    _snapshots.clear();
}

void EpubPager::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const OpacColorScheme scheme = opacSchemeOf(this);
    painter.fillRect(rect(), scheme.surface);
    if (!isMoving() || _chapters.isEmpty())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int first = std::max(0, int(std::floor(_position)));
    const int last = std::min(int(_chapters.size()) - 1, int(std::ceil(_position)));
    const double w = width(), h = height();
    // Right to left, the book runs the other way: the next chapter lies to the left.
    const double ahead = isRightToLeft() ? -1 : 1;
    for (int i = first; i <= last; ++i) {
        const double d = std::clamp(i - _position, -1.0, 1.0);
        const double s = std::sin(std::abs(d) * M_PI);
        // Each page stands where the pager puts it; it turns about its start edge when it lies ahead,
        // about its end edge when it lies behind.
        const bool aboutLeft = (d >= 0) == (ahead > 0);
        const QPointF origin(aboutLeft ? 0 : w, h / 2);
        QMatrix4x4 perspective;
        perspective(3, 2) = float(1.0 / 1800);
        perspective.rotate(float(ahead * d * 180 * 0.48), 0, 1, 0);
        const QTransform flip = QTransform::fromTranslate(-origin.x(), -origin.y()) *
                                perspective.toTransform() *
                                QTransform::fromTranslate(origin.x(), origin.y()) *
                                QTransform::fromTranslate(ahead * (i - _position) * w, 0);
        const QImage image = _snapshot(i);
        if (s > 0.001) {
            painter.save();
            painter.setTransform(flip * QTransform::fromTranslate(ahead * (d < 0 ? -24 : 24) * s, 8 * s));
            painter.setPen(Qt::NoPen);
            for (int ring = 4; ring >= 1; --ring) {
                painter.setBrush(QColor(0, 0, 0, int(255 * 0.3 * s / 4)));
                const double spread = 34 * s * ring / 4;
                painter.drawRoundedRect(QRectF(-spread, -spread, w + 2 * spread, h + 2 * spread), spread,
                                        spread);
            }
            painter.restore();
        }
        painter.save();
        painter.setTransform(flip);
        painter.drawImage(QRectF(0, 0, w, h), image);
        painter.restore();
    }
}

} // namespace opac
