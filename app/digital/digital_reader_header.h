#pragma once

#include "digital/digital_reader_math.h"
#include "widgets/opac_icons.h"

#include <QFrame>

#include <functional>

class QGridLayout;
class QLabel;
class QScrollArea;
class QToolButton;

namespace opac {

class OpacMenuPopup;

enum class DigitalReaderLayout { continuous, pages };

// A borderless 40 x 38 icon button of the reader with its key and `tip` as tooltip and accessible
// name; a directional glyph is mirrored in a right-to-left reader.
QToolButton* readerIconButton(QWidget* parent, const char* key, OpacGlyph glyph, const QString& tip,
                              bool directional = false);

// Sets the accessible name of `widget` and tells assistive technology when it changed.
void announceName(QWidget* widget, const QString& name);

// The reader's header: the way back, the page pill and the title, and the actions (for a PDF the
// zoom group with its scale menu, then the two layouts). In a narrow window the actions move to a
// second row that scrolls sideways.
class DigitalReaderHeader : public QFrame {
    Q_OBJECT
public:
    // What the header shows of the reader.
    struct State {
        int pageCount = 0; // no page pill while 0
        PdfBookSpread spread;
        QString scaleLabel;
        PdfScaleMode scaleMode = PdfScaleMode::fitPage;
        bool customZoom = false; // the member's own zoom: no mode is marked in the menu
        DigitalReaderLayout layout = DigitalReaderLayout::continuous;
    };
    struct Actions {
        std::function<void()> back;
        std::function<void(int direction)> stepScale;
        std::function<void(PdfScaleMode)> chooseScale;
        std::function<void(DigitalReaderLayout)> chooseLayout;
    };
    // `text` gives the text of a key in the reader's language; `translated` sets a text now and
    // again whenever the language changes.
    using Text = std::function<QString(const char* key)>;
    using Translated = std::function<void(QWidget*, std::function<void()>)>;

    DigitalReaderHeader(const QString& title, bool pdf, Text text, const Translated& translated,
                        Actions actions, QWidget* parent);

    // Places the parts for a window `windowWidth` wide: one row, or two below kCompactBelow.
    void place(int windowWidth);
    void render(const State& state);
    void openScaleMenu();
    // The scale box shows its arrow after its text, against the reader's direction.
    void setAfterTextDirection(Qt::LayoutDirection direction);

    static constexpr int kCompactBelow = 900;

private:
    void _build(const QString& title, bool pdf, const Translated& translated);

    const Text _text;
    const Actions _actions;
    State _state;
    QGridLayout* _grid = nullptr;
    QWidget* _leading = nullptr;
    QWidget* _divider = nullptr;
    QLabel* _pill = nullptr;
    QLabel* _titleLabel = nullptr;
    QWidget* _actionsRow = nullptr;
    QScrollArea* _actionsScroll = nullptr;
    QToolButton* _zoomOut = nullptr;
    QToolButton* _scaleBox = nullptr;
    QToolButton* _zoomIn = nullptr;
    QToolButton* _scrollSegment = nullptr;
    QToolButton* _pagesSegment = nullptr;
    OpacMenuPopup* _scaleMenu = nullptr;
    bool _compact = false;
};

} // namespace opac
