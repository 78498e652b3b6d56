#pragma once

#include <QPixmap>
#include <QWidget>

#include <array>

namespace opac {

// `text` wrapped at `width` pixels in `font` over at most `maxLines` lines, the last one cut with an
// ellipsis when more text follows. No lines for an empty text or a width of 0 or less.
struct OpacElidedLines {
    QStringList lines;
    bool elided = false;
};
OpacElidedLines opacElideLines(const QString& text, const QFont& font, int width, int maxLines);

// `text` with a break opportunity (U+200B, drawn as nothing) inside every run of more than 24
// characters that has none, so that a word-wrapping QLabel keeps to its width with a text of
// thousands of characters without a space. Texts without such runs come back as they are.
QString opacBreakableText(const QString& text);

// `lines` in `color` stacked from the top of a transparent picture of `size` logical pixels, each a
// line of `font` high and aligned by `horizontal` (a visual alignment). What OpacElidedText draws,
// for widgets that draw such text themselves.
QPixmap opacRenderLines(const QStringList& lines, const QFont& font, const QColor& color, QSize size,
                        qreal ratio, Qt::Alignment horizontal);

// Plain text wrapped over at most `maxLines` lines, the last one cut with an ellipsis when the text
// is longer. Never rich text; its height follows its width (height-for-width).
class OpacElidedText : public QWidget {
    Q_OBJECT
public:
    explicit OpacElidedText(int maxLines = 1, QWidget* parent = nullptr);
    OpacElidedText(const QString& text, int maxLines, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return _text; }
    void setMaxLines(int lines);
    int maxLines() const { return _maxLines; }
    // Horizontal alignment of every line (Qt::AlignLeading by default; follows the layout direction).
    void setAlignment(Qt::Alignment alignment);
    // The text colour; without one, the theme's on-surface colour.
    void setColor(const QColor& color);
    QColor color() const { return _color; }
    // The theme's muted text colour instead, as the theme in force when it is drawn has it.
    void setMuted(bool muted);
    // Whether the whole text is shown as a tooltip while the lines drawn cut it (off by default).
    void setWholeTextTip(bool shown) { _wholeTextTip = shown; }

    // The lines drawn at the current width, the last elided one included.
    QStringList visibleLines() const;
    bool isElided() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    using Layout = OpacElidedLines;
    Layout layoutFor(int width) const;
    int hintWidth() const;
    void invalidate();

    QString _text;
    int _maxLines;
    Qt::Alignment _alignment = Qt::AlignLeading;
    QColor _color;
    bool _muted = false;
    bool _wholeTextTip = false;
    // The last few widths asked for: layouts ask for the height at several widths in turn.
    struct CachedLayout {
        int width = -1;
        Layout layout;
    };
    mutable std::array<CachedLayout, 4> _cached;
    mutable int _nextCached = 0;
    // The lines as last drawn: shaping text is costly and lists repaint their rows often.
    QPixmap _rendered;
    QColor _renderedColor;
    Qt::Alignment _renderedAlignment;
    Qt::LayoutDirection _renderedDirection = Qt::LeftToRight;
};

// An OpacElidedText of `text` that shows the whole text as a tooltip while it is cut: for texts a
// reply brings (a title, a name), which can run to thousands of characters.
OpacElidedText* opacElidedWithTip(const QString& text, int maxLines, QWidget* parent);

} // namespace opac
