#pragma once

#include "account/account_record_surface.h"

#include <QFont>
#include <QPixmap>
#include <QStringList>

#include <array>
#include <memory>

namespace opac {

// What a loan-history row shows, in the page's language.
struct OpacLoanHistoryEntry {
    QString title;
    QString authors;    // empty: no authors line
    QString identifier; // "Acc: …" or "Barcode: …"; empty: no chip
    QStringList facts;  // the issue, due and return lines, each on one line
    QString coverUrl;   // the resolved address; empty: the book icon
};

// One loan of the member's history: the cover, the title (two lines at most) with the identifier
// chip at the end of its line, the authors (two lines at most) in the muted colour and the dates
// in a flow under them. It draws all of them itself, so that a page of fifty loans is fifty widgets
// to make and to style; assistive technology reads the title as its name and the rest as its
// description.
class OpacLoanHistoryRow : public OpacAccountRecordSurface {
    Q_OBJECT
public:
    explicit OpacLoanHistoryRow(OpacLoanHistoryEntry entry, QWidget* parent = nullptr);
    ~OpacLoanHistoryRow() override;

    const OpacLoanHistoryEntry& entry() const { return _entry; }
    // As drawn at the current width: the title's and the authors' lines, the chip's text (cut to its
    // room) and each date line (cut to the row's width).
    QStringList titleLines() const { return layoutFor(width()).titleLines; }
    QStringList authorLines() const { return layoutFor(width()).authorLines; }
    QString identifierShown() const { return layoutFor(width()).chipText; }
    QStringList factsShown() const { return layoutFor(width()).facts; }
    // Where the cover stands (mirrored in a right-to-left layout).
    QRect thumbnailRect() const;
    bool hasCoverImage() const { return !_image.isNull(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Fonts;
    // Where the parts stand at one width, before mirroring (x from the row's start edge).
    struct Layout {
        int width = -1;
        QStringList titleLines;
        QList<int> titleWidths; // of each line, to place it at the end edge in a right-to-left row
        QStringList authorLines;
        QList<int> authorWidths;
        QString chipText;
        QRect chip; // empty: no chip
        QStringList facts;
        QList<QRect> factRects;
        int titleWidth = 0;
        int authorsTop = 0;
        int height = 0;
    };

    // The widths of the texts on one line, whatever the row's width: most fit as they are and need
    // no breaking or cutting. -1 for a text too long to measure whole, or with a line break.
    struct Natural {
        bool measured = false;
        int title = -1;
        int authors = -1;
        int identifier = -1;
        QList<int> facts;
    };

    const Fonts& fonts() const;
    const Natural& natural() const;
    const Layout& layoutFor(int width) const;
    void forgetLayouts();

    OpacLoanHistoryEntry _entry;
    mutable std::shared_ptr<const Fonts> _fonts;
    mutable Natural _natural;
    // The last few widths asked for: layouts ask for the height at several widths in turn.
    mutable std::array<Layout, 4> _layouts;
    mutable int _nextLayout = 0;
    QPixmap _image;
    QSize _loadedFor;
    int _hintHeight = -1;
};

} // namespace opac
