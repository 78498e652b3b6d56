#pragma once

#include "core/opac_api.h"
#include "core/opac_json.h"
#include "widgets/opac_modal_barrier.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;
class QToolButton;

namespace opac {

class OpacButtonSpinner;
class OpacTextField;

// Changes the name and the keywords of a saved search. Finishes with Accepted after a successful
// update and Rejected when closed without one. Open it with open(); Escape and a click outside do
// not close it while it saves or holds changes.
class SavedSearchEditorDialog : public OpacBarrierDialog {
    Q_OBJECT
public:
    SavedSearchEditorDialog(OpacApi* api, Json savedSearch, QWidget* parent);

    OpacApi* const api;
    const Json savedSearch;

    bool isDirty() const;
    bool canSave() const;
    bool isSaving() const { return _saving; }
    // Escape, the window's close and the barrier: only while neither saving nor holding changes.
    bool allowsOutsideClose() const override { return !_saving && !isDirty(); }

    // The dialog most recently opened and still shown (tests answer it).
    static SavedSearchEditorDialog* current();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    void _close();
    QCoro::Task<> _save();
    QString normalizedName() const;
    QString normalizedKeywords() const;

    OpacTextField* _name;
    OpacTextField* _keywords;
    QLabel* _title;
    QLabel* _error;
    QToolButton* _closeButton;
    QPushButton* _cancel;
    QPushButton* _saveButton;
    OpacButtonSpinner* _spinner;
    QString _initialName;
    QString _initialKeywords;
    bool _saving = false;
    std::optional<QString> _errorText;
};

// Opens the editor over `context` and completes with true after a successful update.
QCoro::Task<bool> editOpacSavedSearch(QWidget* context, OpacApi* api, Json savedSearch);

} // namespace opac
