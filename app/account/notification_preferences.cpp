/*
 * Turns the preferences reply, whose values come in several forms, into the plain booleans and
 * decoded events of the PUT body.
 */
#include "account/notification_preferences.h"

namespace opac {

bool notificationPreferenceEnabled(const Json& value) {
    if (value.is_boolean())
        return value.get<bool>();
    // Fractions and negative numbers count as on; 0.0 compares equal to 0 and is off.
    if (value.is_number())
        return value != 0;
    const QString text = jsonText(value).trimmed().toLower();
    return text == QLatin1String("1") || text == QLatin1String("true");
}

Json decodeNotificationEventPreferences(const Json& value) {
    if (value.is_array() || value.is_object())
        return value;
    if (!value.is_string())
        return nullptr;
    const QString text = QString::fromStdString(value.get<std::string>()).trimmed();
    if (text.isEmpty())
        return nullptr;
    Json decoded;
    try {
        decoded = opacParseJson(text.toStdString());
    } catch (const std::exception&) {
        return nullptr; // not JSON, or nested too deeply
    }
    // Text such as 5 or "x" is valid JSON and parses, but is neither a list nor an object and
    // gives null.
    if (!(decoded.is_array() || decoded.is_object()))
        return nullptr;
    return decoded;
}

Json notificationPreferencesBody(const Json& preferences) {
    // A channel with no recognised value is sent as false, not left out.
    Json body = Json::object();
    body["emailEnabled"] = notificationPreferenceEnabled(jsonMember(preferences, "email_enabled"));
    body["pushEnabled"] = notificationPreferenceEnabled(jsonMember(preferences, "push_enabled"));
    body["smsEnabled"] = notificationPreferenceEnabled(jsonMember(preferences, "sms_enabled"));
    body["whatsappEnabled"] = notificationPreferenceEnabled(jsonMember(preferences, "whatsapp_enabled"));
    body["events"] = decodeNotificationEventPreferences(jsonMember(preferences, "event_preferences_json"));
    return body;
}

} // namespace opac
