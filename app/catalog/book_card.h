#pragma once

#include "core/opac_api.h"
#include "core/opac_json.h"

#include <QFrame>
#include <QPixmap>
#include <QWidget>

class QGridLayout;

namespace opac {

class CatalogStatusBadge;
class OpacCoverThumbnail;
class OpacElidedText;

// One title of a carousel: the cover (or a placeholder with the title) over the title, the authors,
// the stars and the availability pill. A click or Enter opens the title page.
class BookCard : public QWidget {
    Q_OBJECT
public:
    BookCard(const Json& item, OpacApi* api, QWidget* parent = nullptr);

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

    // A card given a fixed size (as carousels do) answers it without asking its layout, whose texts
    // would be laid out for every question.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void open();

    QString _title;
    QString _authors;
    QString _status;
    QString _cover;
    std::int64_t _count = 0;
    int _filledStars = 0;
    QWidget* _coverArea = nullptr;
    QWidget* _badge = nullptr;
    QPixmap _background;
    QColor _backgroundBorder;
    QColor _backgroundFill;
    bool _backgroundFocus = false;
};

// One row of the search results: thumbnail, title, authors and location, and the status pill at the
// end of the row (520 px or more inside the padding) or under the texts.
class BookListTile : public QFrame {
    Q_OBJECT
public:
    BookListTile(const Json& item, OpacApi* api, QWidget* parent = nullptr);

    const Json item;
    OpacApi* const api;

    QString titleText() const { return _title; }
    // The author line and the location line as shown (with their fallbacks once shown).
    QString authorsText() const;
    QString locationText() const;
    QString statusCode() const { return _status; }
    CatalogStatusBadge* badge() const { return _badge; }
    OpacCoverThumbnail* thumbnail() const { return _thumbnail; }
    // Whether the pill stands at the end of the row (else under the texts).
    bool badgeAtEnd() const { return _badgeAtEnd; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void placeBadge();
    void applyTheme();

    QString _title;
    QString _authors;
    QString _location;
    QString _status;
    QGridLayout* _grid = nullptr;
    OpacCoverThumbnail* _thumbnail = nullptr;
    CatalogStatusBadge* _badge = nullptr;
    QWidget* _authorsText = nullptr;
    QWidget* _locationLine = nullptr;
    QString _labelLanguage;
    QColor _pinColor;
    bool _badgeAtEnd = true;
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
