#pragma once

#include "core/opac_api.h"
#include "core/opac_json.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace opac {

class DigitalCardCodes;

// The member's digital library card: GET /card drawn as a card face in the brand colour, with the
// library's logo and name (from `branding` and `tenant`), the member's photo and details, and the
// barcode and QR code when the backend gives their values. A button opens the codes enlarged.
class CardPage : public QWidget {
    Q_OBJECT
public:
    CardPage(OpacApi* api, std::function<void()> onBack, Json branding, Json tenant,
             QWidget* parent = nullptr);

    OpacApi* const api;
    const std::function<void()> onBack;
    const Json& branding() const { return _branding; }
    const Json& tenant() const { return _tenant; }
    // A configuration that arrives after the card shows in its header; the card is not loaded again.
    void setBranding(Json branding);
    void setTenant(Json tenant);

    enum class Status { Loading, Failed, Loaded };
    Status status() const { return _status; }
    const Json& card() const { return _card; }
    // The trimmed code values of the loaded card (blank: none).
    QString barcodeValue() const;
    QString qrValue() const;

    // Starts a new GET /card; only the newest request changes the page.
    void _reload();
    // Opens the codes enlarged on a white page of their own (a route).
    void openFullScreen();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> _load(int ticket);
    void render();
    void renderFace(QVBoxLayout* face);
    QWidget* _detail(const QString& label, const QString& value, QWidget* parent) const;
    void fitCard();

    Json _branding;
    Json _tenant;
    Status _status = Status::Loading;
    Json _card = Json::object();
    bool _started = false;
    int _ticket = 0;
    QWidget* _body = nullptr;
    QWidget* _face = nullptr;
};

// The full-screen view of a card's codes: a top bar whose back button closes the route, and the
// codes at full size on a white box, at most 620 px wide.
class CardCodesPage : public QWidget {
    Q_OBJECT
public:
    CardCodesPage(const QString& barcodeValue, const QString& qrValue, QWidget* parent = nullptr);
    DigitalCardCodes* codes() const { return _codes; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* _box = nullptr;
    DigitalCardCodes* _codes = nullptr;
};

} // namespace opac
