#pragma once

#include "core/opac_api.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace opac {

class LibraryCalendarSection;
class OpacTileGrid;

// The directory of the library's branches: a card per branch with its image, open or closed status,
// contact facts and week, a details page and a browse of its titles; the library calendar below.
// Loads GET /library once when it is made (the shell makes it afresh each time it is shown and when
// the active library changes) and again on retry.
class LibraryPage : public QWidget {
    Q_OBJECT
public:
    LibraryPage(OpacApi* api, std::function<void()> onBack,
                std::function<void(const QString& libraryId)> onBrowseBranch, QWidget* parent = nullptr);

    OpacApi* const api;
    const std::function<void()> onBack;
    const std::function<void(const QString& libraryId)> onBrowseBranch;

    // Made in place of `old` (a switch of the language): the calendar shows the month shown there.
    void keepChoicesOf(const LibraryPage* old);

    enum class State { Loading, Failed, Loaded };
    State state() const { return _state; }
    const Json& directory() const { return _directory; }
    // Starts GET /library again, as the error state's retry does.
    void retry();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> _load();
    void render();
    QWidget* _header(QWidget* parent, int count);
    QWidget* _libraryCard(QWidget* parent, const Json& library, std::optional<bool> compactHours);

    State _state = State::Loading;
    Json _directory;
    int _requests = 0; // only the newest load may change the page
    bool _rendered = false;
    bool _renderedDark = false;
    QWidget* _body = nullptr;
    LibraryCalendarSection* _calendar = nullptr;
};

} // namespace opac
