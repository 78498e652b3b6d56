/*
 * Prepares the registration form's data: the preselected country, the request body and the text
 * keys of failed checks. The functions share no state and leave translating the keys to the
 * caller, so an empty string means that a value passed.
 */
#include "services/join_library.h"

#include <QRegularExpression>

namespace opac {

QString joinLibraryCountryIso(const std::optional<QString>& current, const Json& settings) {
    // A current value that is set but empty is not replaced by the default; it goes on to the
    // first country below.
    QString iso = current ? *current : jsonText(settings, "default_country_iso").trimmed().toLower();
    const Json& countries = jsonList(settings, "countries");
    if (iso.isEmpty() && !countries.empty())
        iso = jsonText(countries.front(), "iso");
    return iso;
}

Json joinLibraryBody(const JoinLibraryForm& form, const Json& countries) {
    const Json* country = nullptr;
    if (countries.is_array()) {
        for (const Json& entry : countries) {
            // Compared exactly, and the first match wins. The pointer refers into `countries`, so
            // nothing is copied.
            if (jsonText(entry, "iso") == form.countryIso) {
                country = &entry;
                break;
            }
        }
    }
    const auto of = [country](const char* key) { return country ? jsonMember(*country, key) : Json(); };
    Json body = Json::object();
    body["name"] = form.name.trimmed().toStdString();
    body["email"] = form.email.trimmed().toStdString();
    body["phone"] = form.phone.trimmed().toStdString();
    body["dialing_code"] = of("dialing_code");
    body["country"] = of("name");
    body["country_iso"] = of("iso");
    body["library_id"] = form.libraryId.toStdString();
    // Passwords are sent as typed, because spaces at either end are part of them.
    body["password"] = form.password.toStdString();
    body["password_confirmation"] = form.confirmPassword.toStdString();
    body["address"] = form.address.trimmed().toStdString();
    body["message"] = form.message.trimmed().toStdString();
    // Fixed here: the page's submit() sends only once the terms are ticked.
    body["terms"] = true;
    return body;
}

QString joinLibraryRequiredError(const QString& value) {
    return value.trimmed().isEmpty() ? QStringLiteral("requiredField") : QString();
}

QString joinLibraryEmailError(const QString& value) {
    static const QRegularExpression email(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return email.match(value.trimmed()).hasMatch() ? QString() : QStringLiteral("validEmail");
}

QString joinLibraryPasswordError(const QString& password) {
    return password.size() < 6 ? QStringLiteral("passwordLength") : QString();
}

QString joinLibraryConfirmError(const QString& password, const QString& confirmation) {
    return password == confirmation ? QString() : QStringLiteral("passwordMismatch");
}

} // namespace opac
