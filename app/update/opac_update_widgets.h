#pragma once

#include "update/opac_update.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QLabel;
class QProgressBar;

// What the update banner and the update page share: the release notes, the download progress, a
// detail row and the confirmation before an installation.
namespace opac {

// The notes of every pending release (or of the latest one), scrolling beyond `maxHeight`.
class OpacReleaseNotesList : public QWidget {
    Q_OBJECT
public:
    OpacReleaseNotesList(const OpacRelease& release, int maxHeight, QWidget* parent = nullptr);
    // The notes shown, as (version, text) pairs.
    static QList<OpacReleaseNote> notesOf(const OpacRelease& release);
};

// A progress bar (indeterminate without a value) and the step under it.
class OpacUpdateProgress : public QWidget {
    Q_OBJECT
public:
    explicit OpacUpdateProgress(std::optional<double> progress, QWidget* parent = nullptr);
    void setProgress(std::optional<double> progress);
    QString text() const;
    // "Preparing update...", "Downloading update: 42%" or "Download complete. Verifying update...".
    static QString textFor(const QString& languageCode, std::optional<double> progress);

private:
    QProgressBar* _bar;
    QLabel* _label;
    std::optional<double> _progress;
};

// A label on the start side and its value at the end, in bold.
class UpdateDetailRow : public QWidget {
    Q_OBJECT
public:
    UpdateDetailRow(const QString& label, const QString& value, QWidget* parent = nullptr);
};

// "Install update?" with Cancel and "Update now"; true only for "Update now".
QCoro::Task<bool> confirmOpacUpdate(QWidget* context);

// The release notes in a dialog of their own, closed by its Close button.
void showOpacReleaseNotesDialog(QWidget* context, const OpacRelease& release);

} // namespace opac
