#pragma once

#include "core/opac_json.h"

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace opac {

// The shell's About destination: the program and library, short notes on the catalogue and its
// use, the library's support contacts, and where the diagnostic log lives.
class OpacAboutPage : public QWidget {
    Q_OBJECT
public:
    // `onOpenContact` empty: the library has no contact details and no contact button is shown.
    OpacAboutPage(std::function<void()> onBack, Json branding, Json tenant, Json features,
                  std::function<void()> onOpenLibrary, std::function<void()> onOpenContact,
                  QWidget* parent = nullptr);

    QString versionText() const { return _version; }
    QString logPath() const { return _logPath; }
    // The usage list of the overview card, as text keys.
    static QStringList usageKeys(const Json& features);

private:
    void _load();
    void render();
    QString versionLine() const;

    std::function<void()> _onBack;
    Json _branding;
    Json _tenant;
    Json _features;
    std::function<void()> _onOpenLibrary;
    std::function<void()> _onOpenContact;
    QString _version = QStringLiteral("...");
    QString _logPath = QStringLiteral("...");
    QLabel* _versionLabel = nullptr;
    QLabel* _logLabel = nullptr;
};

} // namespace opac
