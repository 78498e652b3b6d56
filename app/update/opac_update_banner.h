#pragma once

#include "update/opac_update.h"

#include <QFrame>

#include <functional>
#include <optional>

class QBoxLayout;
class QLabel;
class QPushButton;

namespace opac {

class OpacUpdateProgress;

// The update notice in the window's message area: the new version, its notes, a postponement
// (unless the update is required) and the installation.
class OpacUpdateBanner : public QFrame {
    Q_OBJECT
public:
    // The buttons stand beside the message from this content width on, under it below.
    static constexpr int kOneRowWidth = 760;

    OpacUpdateBanner(OpacUpdateService service, OpacRelease release, std::function<void()> onDismiss,
                     QWidget* parent = nullptr);
    bool oneRow() const { return _oneRow; }
    bool installing() const { return _installing; }
    QPushButton* whatsNewButton() const { return _whatsNew; }
    QPushButton* remindButton() const { return _remind; } // null for a required update
    QPushButton* updateButton() const { return _update; }
    OpacUpdateProgress* progress() const { return _progressWidget; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<> _install();
    QCoro::Task<> _later();
    void render();
    void arrange();
    void applyStyle();
    void retranslate();

    OpacUpdateService _service;
    const OpacRelease _release;
    std::function<void()> _onDismiss;
    bool _installing = false;
    std::optional<double> _progress;
    bool _oneRow = false;

    QBoxLayout* _row;
    QWidget* _message;
    QWidget* _buttons;
    QLabel* _text;
    QPushButton* _whatsNew;
    QPushButton* _remind = nullptr;
    QPushButton* _update;
    OpacUpdateProgress* _progressWidget;
};

} // namespace opac
