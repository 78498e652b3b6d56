#pragma once

#include "core/opac_json.h"
#include "widgets/opac_icons.h"

#include <QAbstractButton>
#include <QFrame>
#include <QPixmap>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QLabel;

// The pieces of the library page and its details page: status and fact chips, the opening-hours
// list, the card image and the display of closing times.
namespace opac {

class OpacElidedText;

// A published closing time in the page's locale; 24-hour when the system's time format is.
QString formatLibraryClockTime(const QWidget* context, const QString& text);

// The status text key for a resolved label: "openNow", "closedNow", "temporaryClosure" or
// "hoursUnavailable".
QString libraryStatusTextKey(const QString& label);

// A dot, the label in bold and an outline, coloured by the normalised status and the theme.
class LibraryStatusChip : public QWidget {
    Q_OBJECT
public:
    LibraryStatusChip(QString status, QString label, QWidget* parent = nullptr);
    const QString& status() const { return _status; }
    const QString& label() const { return _label; }
    QColor foreground() const;
    QColor background() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _status;
    QString _label;
};

// An icon and a one-line label (cut beyond 250 pixels); pressing it opens `link` when there is one.
class LibraryFactChip : public QAbstractButton {
    Q_OBJECT
public:
    LibraryFactChip(OpacGlyph icon, QString label, QUrl link, QWidget* parent = nullptr);
    const QUrl& link() const { return _link; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OpacGlyph _icon;
    QUrl _link;
};

// One day of the opening hours: the day over the hours (compact) or both on one line. Without a
// `compact` choice the row is compact when narrower than 260 pixels.
class LibraryOpeningHoursRow : public QWidget {
    Q_OBJECT
public:
    LibraryOpeningHoursRow(const QString& dayLabel, const QString& hoursText, bool showDivider,
                           std::optional<bool> compact, QWidget* parent = nullptr);
    void setCompactChoice(std::optional<bool> compact);
    bool isCompact() const { return _isCompact; }
    bool showsDivider() const { return _showDivider; }
    QString hoursText() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setCompact(bool compact);

    QLabel* _day;
    QLabel* _hours;
    QBoxLayout* _layout;
    bool _showDivider;
    std::optional<bool> _compact;
    bool _isCompact = false;
};

// The published week, Monday to Sunday, in a rounded outlined box; only days whose entry is an
// object are listed.
class LibraryOpeningHoursList : public QFrame {
    Q_OBJECT
public:
    LibraryOpeningHoursList(const Json& weeklyHours, std::function<QString(const QString& key)> translate,
                            std::optional<bool> compactHours, QWidget* parent = nullptr);
    QList<LibraryOpeningHoursRow*> rows() const { return _rows; }
    // The rows' layout choice; none lets each row decide by its width.
    void setCompactHours(std::optional<bool> compact);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    QList<LibraryOpeningHoursRow*> _rows;
};

// The hours text of one day entry: "Closed", or opens and closes as published, "–" for a missing one.
QString libraryHoursText(const Json& entry, const QString& closedText);

// Whether any of the seven day names maps to an object.
bool hasLibraryDayEntries(const Json& weeklyHours);

// The placeholder of a card without a usable image: a gradient from the primary to the secondary
// colour with a white library icon.
QWidget* libraryImageFallback(QWidget* context);

// The card's image area (3 : 1): the picture of `imageUrl` scaled to cover it once it has loaded,
// the placeholder before and when it fails. Only an absolute http or https address is fetched.
class LibraryCardImage : public QWidget {
    Q_OBJECT
public:
    LibraryCardImage(const Json& imageUrl, qreal cornerRadius, QWidget* parent = nullptr);
    // Whether the address is one that is fetched at all.
    bool requested() const { return !_address.isEmpty(); }
    bool hasImage() const { return !_image.isNull(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width / 3; }
    QSize sizeHint() const override { return {600, 200}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* _fallback;
    QString _address; // empty unless a web address
    QSize _askedFor;
    QPixmap _image;
    qreal _radius;
};

// Columns of the card grid for the width available to the page content: two from 800 pixels on.
int libraryCardColumns(int availableWidth);

// A plain-text, word-wrapping label; a pixel size and weight of 0 keep the font's own. A run of
// characters without a space breaks anywhere rather than widen the card.
QLabel* libraryTextLabel(const QString& text, QWidget* parent, int pixelSize = 0, int weight = 0);

// A library's name in extra bold over at most two lines, the whole of it in a tooltip when cut. It
// takes the room its row leaves, so that what stands beside it keeps its own.
OpacElidedText* libraryNameText(const QString& name, QWidget* parent, int pixelSize);

// A 48 x 48 rounded tile with the library icon.
QWidget* libraryIconTile(QWidget* parent);

// Style sheets of the page's filled and outlined buttons, in the context's primary colour.
QString libraryFilledButtonStyle(const QWidget* context);
QString libraryOutlinedButtonStyle(const QWidget* context);

} // namespace opac
