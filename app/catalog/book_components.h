#pragma once

#include "core/opac_json.h"

#include <QColor>
#include <QPixmap>
#include <QScrollArea>
#include <QWidget>

class QPainter;

// The small catalogue components that the account records and the digital shelf show too: the cover
// thumbnail of list rows, the status pill and the loading strip.
namespace opac {

struct OpacColorScheme;

// A cover in a box of 46 x 62 px (or the fixed size its caller gives it) with 6 px corners on the
// highest surface-container colour; the outlined book icon in the primary colour when there is no
// http(s) cover or it fails to load.
class OpacCoverThumbnail : public QWidget {
    Q_OBJECT
public:
    explicit OpacCoverThumbnail(const Json& coverUrl, QWidget* parent = nullptr);

    // The resolved address; empty for a null, blank or non-http(s) value.
    QString url() const { return _url; }
    bool hasImage() const { return !_image.isNull(); }
    // The load ended without a picture (or there was nothing to load): the icon shows.
    bool showsIcon() const { return _image.isNull(); }

    QSize sizeHint() const override { return {46, 62}; }
    // Starts fetching the cover that a thumbnail of `coverUrl` will show (OpacImageLoader::prefetch),
    // so that it runs while the widgets are still being made; the thumbnail then decodes the body at
    // once or joins the fetch. Nothing for a value without an http(s) address.
    static void prefetch(const Json& coverUrl);
    // The largest size of the book icon drawn without a picture (24 px unless set; never more than
    // half the smaller side).
    void setIconSize(int pixels);
    int iconSize() const { return _iconSize; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void load();

    int _iconSize = 24;
    QString _url;
    QPixmap _image;
    QSize _loadedFor;
};

// What a cover thumbnail draws in `box`: `image` cut to the rounded box, else the book icon of at
// most `iconSize` px. Rows that draw their own thumbnail draw it alike.
void opacDrawCoverThumbnail(QPainter& painter, const QRectF& box, const QPixmap& image,
                            const OpacColorScheme& scheme, int iconSize = 24);

// The background and text colours of a status pill: the status is compared lower-cased.
struct CatalogStatusColors {
    QColor background;
    QColor text;
};
CatalogStatusColors catalogStatusColors(const QString& status, bool dark,
                                        const QWidget* themeSource = nullptr);

// The display label of a status code: its text in the language, else the code itself.
QString catalogStatusLabel(const QString& languageCode, const QString& status);
// A status label as a screen reader says it: a code shown as itself ("in_transit", at the start of
// `label`) is said in words ("In transit"), as the account's hold labels are written.
QString catalogSpokenStatus(const QString& status, QString label);

// The font of a status pill's label: `base` at 12 px, heavy.
QFont catalogStatusBadgeFont(const QFont& base);
// The size of a pill with `label` in `font`.
QSize catalogStatusBadgeSize(const QFont& font, const QString& label);
// Draws the pill in `box` (the label in the painter's font, elided to fit).
void drawCatalogStatusBadge(QPainter& painter, const QRect& box, const QString& label,
                            const CatalogStatusColors& colors);

// A fully rounded pill with `label` in 12 px heavy type, coloured by `status`; the label is also its
// accessible name.
class CatalogStatusBadge : public QWidget {
    Q_OBJECT
public:
    CatalogStatusBadge(const QString& status, const QString& label, QWidget* parent = nullptr);

    QString status() const { return _status; }
    QString label() const { return _label; }
    void setLabel(const QString& label);
    CatalogStatusColors colors() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _status;
    QString _label;
};

// The still loading placeholder of a list of titles: a horizontally scrolling strip 220 px high with
// five 150 px boxes with 18 px corners, 12 px apart.
class BookSkeleton : public QScrollArea {
    Q_OBJECT
public:
    explicit BookSkeleton(QWidget* parent = nullptr);
};

} // namespace opac
