#pragma once

#include <QFrame>

#include <functional>

class QGridLayout;
class QPushButton;
class QToolButton;

namespace opac {

// The card at the top of the digital shelf: back button, icon tile, the page's title and intro, and
// the button that opens the reading lists (under the title, stretched, when the card is narrower
// than 720 px; beside it otherwise). Neither button is ever disabled.
class DigitalShelfHeader : public QFrame {
    Q_OBJECT
public:
    static constexpr int kNarrowWidth = 720;

    DigitalShelfHeader(const QString& languageCode, std::function<void()> onBack,
                       std::function<void()> onOpenReadingLists, QWidget* parent = nullptr);

    QToolButton* backButton() const { return _back; }
    QPushButton* readingListsButton() const { return _readingLists; }
    bool isNarrow() const { return _narrow; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(bool narrow);

    QGridLayout* _grid;
    QToolButton* _back;
    QWidget* _tile;
    QWidget* _titles;
    QPushButton* _readingLists;
    bool _narrow = false;
};

} // namespace opac
