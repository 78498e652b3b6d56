#pragma once

#include "digital/digital_epub_package.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QTextBlock>
#include <QTextBrowser>

class QElapsedTimer;
class QTimer;
class QVariantAnimation;

namespace opac {

// The chapter markup as the text renderer is given it: the block elements it would show inline
// (section, figure, figcaption ...) become div.
QString epubRenderableHtml(const QString& html);

// One chapter, rendered in a centred column at most 780 wide with margins of 28 and 20, selectable.
// It loads nothing: no style sheet, image or link target, neither from the book nor from disk or the
// network, and a click on a link does nothing.
class EpubChapterView : public QTextBrowser {
    Q_OBJECT
public:
    static constexpr int kColumnWidth = 780;
    static constexpr int kSideMargin = 28;
    static constexpr int kTopMargin = 20;
    static constexpr int kPreparingHeight = 900;

    // Chapters longer than this are parsed off the UI thread and laid out a slice at a time: building
    // the text document costs about 1 ms per thousand characters of plain Latin text and several
    // times that for Japanese text with ruby and style sheets, laying it out as much again.
    static constexpr qsizetype kInlineChars = 4 * 1024;
    static bool preparesLater(const EpubChapter& chapter);
    // The pager draws a neighbour up to this long at once for a turn; a longer one turns in blank.
    static constexpr qsizetype kSnapshotChars = 64 * 1024;
    enum class Parse { AsNeeded, AtOnce };
    // The width of the text column in a view `width` wide.
    static int columnFor(int width);

    EpubChapterView(const EpubChapter& chapter, int index, QWidget* parent = nullptr,
                    Parse parse = Parse::AsNeeded);
    int index() const { return _index; }
    // The text is parsed and laid out at the current width (at once for a short chapter).
    bool isReady() const { return !_parsing && !_slicing; }
    // Full height: the whole chapter at the current width, with no scrolling of its own.
    void setFullHeight(bool full);
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return _full; }
    QVariant loadResource(int type, const QUrl& name) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _fitColumn(int width);
    void _adopt(QTextDocument* document);
    void _holdLayoutTimers();
    friend class EpubLayoutTurns;
    void _layOutLater();
    // Lays out further while `clock` is within a slice; true once the whole chapter is laid out.
    bool _layOutSlice(const QElapsedTimer& clock);
    int _index;
    bool _full = false;
    bool _parsing = false;
    bool _slicing = false; // laid out a slice per turn of the event loop (EpubLayoutTurns)
    QTextBlock _nextBlock;
    QObject* _holdQtLayout = nullptr;
};

// The continuous layout: all chapters one below the other at full height in one scrolling list, each
// made when it comes near the view, no more of them in one turn of the event loop than fit its slice.
// A chapter not yet made stands in at a page's height; only the made ones are widgets, so a spine of
// tens of thousands of chapters costs no more than a short one. Reports the chapter under the middle
// of the view.
class EpubContinuousView : public QAbstractScrollArea {
    Q_OBJECT
public:
    EpubContinuousView(QList<EpubChapter> chapters, QWidget* parent = nullptr);
    int chapterCount() const { return int(_chapters.size()); }
    // Made chapter views (null where not yet in view).
    EpubChapterView* chapterView(int index) const;
    int chapterInView() const { return _inView; }

Q_SIGNALS:
    void chapterInViewChanged(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _release(bool all);
    void _materialize();
    void _trackChapter();
    // The tops of the chapters from `from` on, the scroll range and the made views' places.
    void _layOut(int from);
    void _place();
    int _chapterAt(qint64 y) const;
    QList<EpubChapter> _chapters;
    QList<int> _heights;
    QList<qint64> _tops; // one more than the chapters: the last is the whole height
    QList<QPointer<EpubChapterView>> _views;
    QTimer* _more = nullptr; // makes the rest of the chapters in view in the next turn
    int _inView = 0;         // the reader opens at the first chapter
};

// The pages layout: one chapter per page, each the full view width. At rest the live chapter view
// shows (it scrolls vertically); while the pager moves, snapshots of the two chapters in view are drawn
// under the flip transform.
class EpubPager : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMoveMs = 900;

    EpubPager(QList<EpubChapter> chapters, QWidget* parent = nullptr);
    int chapterCount() const { return int(_chapters.size()); }
    double position() const { return _position; }
    int page() const { return int(std::lround(_position)); }
    bool isMoving() const;
    // Animates to `page` (clamped) over 900 ms, eased in and out.
    void animateTo(int page);
    EpubChapterView* liveView() const { return _live; }

Q_SIGNALS:
    // The page in the middle of the view changed (the rounded position).
    void pageChanged(int page);
    void movingChanged(bool moving);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _setPosition(double position);
    void _showLive(int page);
    QImage _snapshot(int page);

    QList<EpubChapter> _chapters;
    double _position = 0;
    int _reported = 0;
    bool _configuring = false;
    QPointer<EpubChapterView> _live;
    QVariantAnimation* _animation = nullptr;
    QHash<int, QImage> _snapshots; // for one move only
};

} // namespace opac
