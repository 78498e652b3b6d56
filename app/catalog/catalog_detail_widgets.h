#pragma once

#include "core/opac_json.h"

#include <QFrame>
#include <QLabel>
#include <QList>
#include <QPair>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QScrollArea;
class QStackedLayout;
class QTableWidget;
class QTimer;
class QToolButton;

// The building blocks of the title page: the bibliographic grid, the stars with the average, the
// copies (a table on wide pages, cards on narrow ones) and the titled section card.
namespace opac {

class OpacTileGrid;

// A word-wrapped plain-text label.
QLabel* catalogPlainLabel(const QString& text, QWidget* parent);

// The label catalogPlainLabel makes: it keeps its height for the last few widths asked for, since
// layouts ask for it at several widths in turn and each answer shapes the whole text again. The
// kept heights go with a change of text, font, style, margins or direction.
class CatalogPlainLabel : public QLabel {
    Q_OBJECT
public:
    explicit CatalogPlainLabel(const QString& text, QWidget* parent = nullptr);
    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Measured {
        int width = -1;
        int height = 0;
    };
    mutable std::array<Measured, 4> _measured;
    mutable int _nextMeasured = 0;
    // What the kept heights were measured for.
    mutable QString _measuredText;
    mutable bool _measuredWrap = false;
    mutable int _measuredMargin = 0;
    mutable int _measuredIndent = 0;
};

// A turning 16 px ring shown while an action runs.
class CatalogBusyRing : public QWidget {
    Q_OBJECT
public:
    explicit CatalogBusyRing(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* _timer;
    int _angle = 0;
};

// Label to value tiles, four a row from 760 px, two from 420 px, else one; blank values and em
// dashes get no tile.
class CatalogMetadataGrid : public QWidget {
    Q_OBJECT
public:
    explicit CatalogMetadataGrid(const QList<QPair<QString, QString>>& entries, QWidget* parent = nullptr);
    OpacTileGrid* grid() const { return _grid; }
    // The labels of the tiles shown, in order.
    QStringList shownLabels() const { return _shown; }

private:
    OpacTileGrid* _grid;
    QStringList _shown;
};

// Five stars (the member's own rating when given, else the average), the average and count, and
// while saving a ring with its text. Without a rate callback the stars do nothing.
class CatalogRatingSummary : public QWidget {
    Q_OBJECT
public:
    CatalogRatingSummary(double average, std::int64_t count, std::optional<std::int64_t> mine, bool saving,
                         std::function<void(int)> onRate, const QString& languageCode,
                         QWidget* parent = nullptr);
    QString summaryText() const;
    bool starsActive() const { return static_cast<bool>(_onRate); }
    QList<QToolButton*> stars() const { return _stars; }

private:
    std::function<void(int)> _onRate;
    QList<QToolButton*> _stars;
    QLabel* _text = nullptr;
};

// The copies of a title: a table from 700 px, a list of cards below. The cards are made the first
// time they are needed. At most kShown copies are drawn, then a row that says more follow.
class CatalogCopiesTable : public QWidget {
    Q_OBJECT
public:
    // More copies than a branch network holds of one title, few enough to lay out at once.
    static constexpr std::size_t kShown = 100;

    CatalogCopiesTable(const Json& copies, const QString& languageCode, QWidget* parent = nullptr);
    // Whether this table shows `copies` in `languageCode`, so that a new reply can keep it.
    bool shows(const Json& copies, const QString& languageCode) const;
    bool showsTable() const;
    QTableWidget* table() const { return _table; }
    QScrollArea* cards();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // One copy as both forms show it.
    struct Copy {
        QString library;
        QString accession;
        QString location;
        QString status;
        QString label;
    };
    Copy copyAt(int row) const;
    QString text(const char* key) const;

    QStackedLayout* _stack;
    QTableWidget* _table;
    QScrollArea* _cards = nullptr;
    QList<Json> _rows;
    Json _copies;
    bool _more = false;
    QString _languageCode;
};

// A card with a title in the large extra-bold style over its content.
class CatalogSectionCard : public QFrame {
    Q_OBJECT
public:
    CatalogSectionCard(const QString& title, QWidget* child, QWidget* parent = nullptr);
};

} // namespace opac
