#pragma once

#include "update/opac_update.h"

#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace opac {

class OpacUpdateProgress;

// The software update page: the installed and the latest version, the time of the check and the
// release notes, with a new check, a postponement and the installation. Checks each time it is shown.
class OpacSoftwareUpdatePage : public QWidget {
    Q_OBJECT
public:
    OpacSoftwareUpdatePage(std::function<void()> onBack, QWidget* parent = nullptr);

    const std::function<void()> onBack;

    const std::optional<OpacRelease>& release() const { return _release; }
    bool checking() const { return _checking; }
    bool installing() const { return _installing; }
    bool postponing() const { return _postponing; }
    const std::optional<QString>& errorKey() const { return _errorKey; }

    QCoro::Task<> check();
    QCoro::Task<> updateLater();
    QCoro::Task<> update();

private:
    void render();

    OpacUpdateService _service;
    std::optional<OpacRelease> _release;
    bool _checking = true;
    bool _installing = false;
    bool _postponing = false;
    std::optional<double> _progress;
    std::optional<QString> _errorKey;
    int _checkRequest = 0;

    QVBoxLayout* _cardLayout = nullptr;
    QWidget* _card = nullptr;
    OpacUpdateProgress* _progressWidget = nullptr;
};

// Offers a new version in the window's message area when one is to be offered. Runs without
// being awaited and swallows every failure.
void showOpacUpdateNotice(QWidget* context);

} // namespace opac
