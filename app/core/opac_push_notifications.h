#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariant>

#include <optional>

// Registers the device's push token with the backend and withdraws it at sign-out. Push exists only
// on phone platforms; on the desktop the facility stays inactive: nothing is asked, nothing is sent.
namespace opac {

class OpacApi;

// The native side of the push channel "com.korrin.vellora.opac/push". A phone build provides it;
// the desktop has none.
class OpacPushChannel {
public:
    virtual ~OpacPushChannel() = default;
    virtual QCoro::Task<std::optional<bool>> isAvailable() = 0;
    virtual QCoro::Task<std::optional<QString>> requestToken() = 0;
};

class OpacPushNotifications {
public:
    static constexpr const char* kChannelName = "com.korrin.vellora.opac/push";

    static bool available();
    // On a phone platform with a channel: asks "isAvailable". Never throws.
    static QCoro::Task<void> initialize();
    // At the end of sign-in. Never throws.
    static QCoro::Task<void> registerDevice(OpacApi& api);
    // First step of sign-out; throws when the withdrawal fails (the stored token is removed anyway).
    static QCoro::Task<void> revoke(OpacApi& api);
    // A "tokenRefreshed" call from the native side.
    static QCoro::Task<void> tokenRefreshed(QVariant argument);
    static QCoro::Task<void> _registerToken(OpacApi& api, QString token);

    // The native side and whether this is a phone platform (tests stand in for a phone).
    static void setChannel(OpacPushChannel* channel);
    static void _setPhonePlatformForTesting(std::optional<bool> phone);
    static void _resetForTesting();
};

} // namespace opac
