#pragma once

#include "widgets/opac_icons.h"

#include <QColor>
#include <QFrame>
#include <QLayout>
#include <QList>

#include <functional>

class QLabel;
class QPushButton;

namespace opac {

// Glyphs of the member services.
namespace servicesglyph {
inline constexpr OpacGlyph kSupportAgent = OpacGlyph(0xf0e2);
inline constexpr OpacGlyph kMenuBook = OpacGlyph(0xea19);
inline constexpr OpacGlyph kInstitution = OpacGlyph(0xe84f);
inline constexpr OpacGlyph kSeat = OpacGlyph(0xe903);
inline constexpr OpacGlyph kTaskDone = OpacGlyph(0xe2e6);
inline constexpr OpacGlyph kSparkles = OpacGlyph(0xe65f);
inline constexpr OpacGlyph kLibraryAdd = OpacGlyph(0xe02e);
inline constexpr OpacGlyph kLocalLibrary = OpacGlyph(0xe54b);
inline constexpr OpacGlyph kVerifiedUser = OpacGlyph(0xe8e8);
inline constexpr OpacGlyph kSend = OpacGlyph(0xe163);
} // namespace servicesglyph

// The glyph of a catalogue card, by service type.
OpacGlyph memberServiceCardGlyph(const QString& type);

// The colours of the page's header and catalogue cards for the theme in force at `context`.
struct MemberServicesVisualStyle {
    QColor cardSurface;
    QColor cardBorder;
    QColor titleText;
    QColor bodyText;
    QColor iconTile;
    QColor icon;
    QColor button;
    QColor buttonText;
    static constexpr int kCardRadius = 14;

    static MemberServicesVisualStyle from(const QWidget* context);
    // The style sheet of the cards that `selector` picks in these colours: rounded, a one-pixel border.
    QString cardSheet(const QString& selector) const;
};

// One card of the service catalogue: icon tile, title, description and a full-width button with the
// card's icon and title. Without `onPressed` the button is disabled.
class MemberServiceActionCard : public QFrame {
    Q_OBJECT
public:
    MemberServiceActionCard(OpacGlyph icon, const QString& title, const QString& description,
                            std::function<void()> onPressed, QWidget* parent);

    const OpacGlyph icon;
    const QString title;
    const QString description;
    const std::function<void()> onPressed;

    QPushButton* button() const { return _button; }
    QString descriptionShown() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    QLabel* _description;
    QPushButton* _button;
};

// The catalogue's grid: 3 columns from 1080 pixels, 2 from 720, else 1; gaps of 18 both ways; each
// card at least 176 high and as high as its row's highest card.
class MemberServicesGridLayout : public QLayout {
public:
    explicit MemberServicesGridLayout(QWidget* parent = nullptr);
    ~MemberServicesGridLayout() override;

    static int columnsFor(int width);
    static constexpr int kGap = 18;
    static constexpr int kMinCardHeight = 176;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(_items.size()); }
    QLayoutItem* itemAt(int index) const override { return _items.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> _items;
};

} // namespace opac
