/*
 * Keeps the backend's record of this device's push token in step with sign-in and sign-out.
 * `initialize` asks the channel whether push works and keeps the answer in shared state that
 * `registerDevice` checks, so it has to finish before sign-in registers anything. Tokens requested
 * at sign-in and tokens refreshed natively both go through `_registerToken`, and the preference it
 * writes tells `revoke` what to withdraw.
 */
#include "opac_push_notifications.h"

#include "opac_api.h"
#include "opac_platform.h"

#include <QSettings>

namespace opac {

namespace {
const QString kPushTokenKey = QStringLiteral("opac_push_token");
bool gAvailable = false;
OpacPushChannel* gChannel = nullptr;
std::optional<bool> gPhoneOverride;

bool isPhonePlatform() {
    if (gPhoneOverride)
        return *gPhoneOverride;
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
    return true;
#else
    return false;
#endif
}
} // namespace

bool OpacPushNotifications::available() {
    return gAvailable;
}

void OpacPushNotifications::setChannel(OpacPushChannel* channel) {
    gChannel = channel;
}

void OpacPushNotifications::_setPhonePlatformForTesting(std::optional<bool> phone) {
    gPhoneOverride = phone;
}

void OpacPushNotifications::_resetForTesting() {
    gAvailable = false;
    gChannel = nullptr;
    gPhoneOverride.reset();
}

QCoro::Task<void> OpacPushNotifications::initialize() {
    if (!isPhonePlatform())
        co_return;
    try {
        // A missing channel ends like a failed question: the handler below leaves push
        // unavailable.
        if (!gChannel)
            throw std::runtime_error("no native push channel");
        const std::optional<bool> answer = co_await gChannel->isAvailable();
        gAvailable = answer.value_or(false);
    } catch (...) {
        gAvailable = false;
    }
}

QCoro::Task<void> OpacPushNotifications::registerDevice(OpacApi& api) {
    try {
        if (!gAvailable || !gChannel || !co_await api.isAuthenticated())
            co_return;
        const std::optional<QString> token = co_await gChannel->requestToken();
        // A shorter token, such as one of 15 characters, is dropped without being sent.
        if (token && token->size() >= 16)
            co_await _registerToken(api, *token);
    } catch (...) {
    }
}

QCoro::Task<void> OpacPushNotifications::_registerToken(OpacApi& api, QString token) {
    try {
        // Asked again because the session may have ended while the token was fetched, and
        // `tokenRefreshed` comes here without asking.
        if (!co_await api.isAuthenticated())
            co_return;
        Json body = Json::object();
        body["platform"] = "android";
        body["token"] = token.toStdString();
        co_await api.post(QStringLiteral("/devices"), std::move(body));
        // Stored only after the post has returned, so a post that throws leaves the preference as
        // it was.
        opacPreferences().setValue(kPushTokenKey, token);
    } catch (...) {
    }
}

QCoro::Task<void> OpacPushNotifications::tokenRefreshed(QVariant argument) {
    if (!isPhonePlatform() || argument.typeId() != QMetaType::QString)
        co_return;
    OpacApi api;
    co_await _registerToken(api, argument.toString());
}

QCoro::Task<void> OpacPushNotifications::revoke(OpacApi& api) {
    QSettings& settings = opacPreferences();
    if (!settings.contains(kPushTokenKey))
        co_return;
    if (!co_await api.isAuthenticated())
        co_return;
    const QString token = settings.value(kPushTokenKey).toString();
    // The exception is held until the stored token is removed; after a failure a second `revoke`
    // finds nothing to send.
    std::exception_ptr failure;
    try {
        Json body = Json::object();
        body["token"] = token.toStdString();
        co_await api.deleteRequest(QStringLiteral("/devices"), std::move(body));
    } catch (...) {
        failure = std::current_exception();
    }
    settings.remove(kPushTokenKey);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace opac
