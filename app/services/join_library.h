#pragma once

#include "core/opac_json.h"

#include <QString>

#include <optional>

// Joining the library without widgets: the phone country preselected from the settings, the
// request body and the checks of the form.
namespace opac {

// The phone country after a settings load: kept when already chosen, else the default's iso trimmed
// and lower-cased; when that leaves it empty, the first country's iso as given.
QString joinLibraryCountryIso(const std::optional<QString>& current, const Json& settings);

struct JoinLibraryForm {
    QString name, email, phone, password, confirmPassword, address, message;
    QString countryIso;
    QString libraryId;
};
// The POST /registration body in wire order; a country that matches no entry is sent as nulls.
Json joinLibraryBody(const JoinLibraryForm& form, const Json& countries);

// The form's checks: the text key of the message, or empty when the value passes.
QString joinLibraryRequiredError(const QString& value);
QString joinLibraryEmailError(const QString& value);
QString joinLibraryPasswordError(const QString& password);
QString joinLibraryConfirmError(const QString& password, const QString& confirmation);

} // namespace opac
