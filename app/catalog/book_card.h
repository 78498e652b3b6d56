#pragma once

#include "catalog/book_components.h"
#include "core/opac_api.h"
#include "core/opac_json.h"

#include <QFrame>
#include <QPixmap>
#include <QWidget>

#include <array>
#include <memory>

class QPainter;

namespace opac {

struct OpacColorScheme;

// One title of a carousel: the cover (or a placeholder with the title) over the title, the authors,
// the stars and the availability pill, all drawn by the card itself. A click or Enter opens the
// title page.
class BookCard : public QWidget {
    Q_OBJECT
public:
    BookCard(const Json& item, OpacApi* api, QWidget* parent = nullptr);
    ~BookCard() override;

    const Json item;
    OpacApi* const api;

    // What the card shows, for tests and assistive technology.
    QString titleText() const { return _title; }
    QString authorsText() const { return _authors; }
    int filledStars() const { return _filledStars; }
    bool showsStars() const { return _count > 0; }
    QString statusCode() const { return _status; }
    QString badgeLabel() const;
    QColor badgeColor() const;
    QString coverUrl() const { return _cover; }
    bool showsPlaceholder() const;
    // Starts fetching the cover before the card is drawn (a card about to come into sight).
    void prefetchCover() const;
    // Where the cover stands: what the text block under it leaves of the card.
    QRect coverRect() const;

    // A card given a fixed size (as carousels do) answers it.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Fonts;
    // What a cached picture of the card was drawn for.
    struct PictureKey {
        QSize size;
        qreal ratio = 0;
        bool dark = false;
        bool rtl = false;
        QRgb text = 0;
        QRgb muted = 0;
        QRgb badge = 0;
        bool operator==(const PictureKey&) const = default;
    };

    void open();
    void describe();
    const Fonts& fonts() const;
    int textWidth() const;
    const QStringList& titleLines() const;
    int textBlockHeight() const;
    void loadCover(QSize pixels);
    QPixmap renderCover(QSize size, qreal ratio, const OpacColorScheme& scheme) const;
    void drawStarRow(QPainter& painter, int width, qreal ratio, bool rtl, const QColor& muted,
                     const QFont& font) const;
    QPixmap renderTexts(QSize size, qreal ratio, const OpacColorScheme& scheme, bool rtl) const;

    QString _title;
    QString _authors;
    QString _status;
    QString _badgeLabel;
    QString _cover;
    std::int64_t _count = 0;
    int _filledStars = 0;
    mutable std::shared_ptr<const Fonts> _fonts;
    mutable QStringList _titleLines;
    mutable int _titleLinesWidth = -1;
    QPixmap _image;
    bool _coverFailed = false;
    QSize _loadedFor;
    bool _painting = false;
    QPixmap _background;
    QColor _backgroundBorder;
    QColor _backgroundFill;
    bool _backgroundFocus = false;
    QPixmap _coverPicture;
    PictureKey _coverKey;
    QPixmap _textPicture;
    PictureKey _textKey;
};

// One row of the search results: thumbnail, title, authors and location, and the status pill at the
// end of the row (520 px or more inside the padding) or under the texts, all drawn by the row itself.
// A click or Enter opens the title page.
class BookListTile : public QFrame {
    Q_OBJECT
public:
    BookListTile(const Json& item, OpacApi* api, QWidget* parent = nullptr);
    ~BookListTile() override;

    const Json item;
    OpacApi* const api;

    QString titleText() const { return _title; }
    // The author line and the location line as shown (with their fallbacks in the page's language).
    QString authorsText() const { return _authorsShown; }
    QString locationText() const { return _locationShown; }
    QString statusCode() const { return _status; }
    // The pill's label (the status in the page's language) and colours.
    QString badgeLabel() const { return _badgeLabel; }
    CatalogStatusColors badgeColors() const;
    // The thumbnail's cover: its resolved address (empty for none), whether the picture is in, and
    // whether the book icon shows instead (no picture, or none to load).
    QString coverUrl() const { return _cover; }
    bool hasCoverImage() const { return !_image.isNull(); }
    bool showsCoverIcon() const { return _image.isNull(); }
    // Whether the pill stands at the end of the row (else under the texts).
    bool badgeAtEnd() const { return _badgeAtEnd; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Fonts;
    // Where the parts stand at one width, before mirroring.
    struct Layout {
        int width = -1;
        QStringList titleLines;
        QStringList authorLines;
        QString locationLine;
        bool atEnd = true;
        int height = 0;
    };
    // A text block as last drawn.
    struct Block {
        QPixmap picture;
        QColor color;
        bool rtl = false;
    };

    const Fonts& fonts() const;
    QSize badgeSize() const;
    const Layout& layoutFor(int width) const;
    int locationRowHeight(const Layout& layout) const;
    QRect thumbnailRect() const;
    void localize();
    void describe();
    void invalidateLayout();
    void drawBlock(QPainter& painter, const QRegion& dirty, Block& block, const QRect& box,
                   const QStringList& lines, const QFont& font, const QColor& color);

    QString _title;
    QString _authors;
    QString _location;
    QString _status;
    QString _authorsShown;
    QString _locationShown;
    QString _badgeLabel;
    QString _cover;
    QString _labelLanguage;
    QPixmap _image;
    QSize _loadedFor;
    bool _badgeAtEnd = true;
    mutable std::shared_ptr<const Fonts> _fonts;
    mutable QSize _badgeSize;
    mutable int _hintHeight = -1; // the height the last size hint gave
    // The last few widths asked for: layouts ask for the height at several widths in turn.
    mutable std::array<Layout, 4> _layouts;
    mutable int _nextLayout = 0;
    Block _titleBlock;
    Block _authorsBlock;
    Block _locationBlock;
};

// The notice that the public data shown comes from the offline copy.
class OfflineCacheNotice : public QFrame {
    Q_OBJECT
public:
    explicit OfflineCacheNotice(const QString& languageCode, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyTheme();
};

} // namespace opac
