#pragma once

#include "core/opac_json.h"

#include <QList>
#include <QString>

#include <optional>

// The member services and their applications, without widgets: the service catalogue and its key
// tables, what a library offers, a request's texts and deletion code, and an application's readiness,
// payload and request key.
namespace opac {

struct MemberServiceDescriptor {
    const char* type; // the backend's capability key ("readingRoom" is camel case)
    const char* titleKey;
    const char* helpKey;
};
// The service catalogue, always in this order.
const QList<MemberServiceDescriptor>& memberServiceCatalogue();

// Label key of a request type; "services" for anything else.
QString memberServiceTitleKey(const QString& type);
// Key of a request status (exact); "serviceStatusUnknown" for anything else.
QString memberServiceStatusKey(const QString& status);

// A service is offered when its capability is the JSON value true and some library takes applications.
bool memberServiceOffered(const Json& requestsReply, const QString& type);
// The count beside the requests title: pagination.total, else the number of items.
QString memberServiceRequestCount(const Json& requestsReply);

// A request's title: its subject, else details.title; empty when neither (the caller shows "services").
QString memberServiceRequestTitle(const Json& request);
// The type key of the info line: type, else source, else empty.
QString memberServiceRequestTypeKey(const Json& request);
// The code typed to delete a request: its id without hyphens, first six characters, upper-cased
// (a shorter id gives all of it); empty for a request without an id, which cannot be deleted.
QString memberServiceConfirmationCode(const Json& request);
// The DELETE body: the request's source and revision, and the code as typed (trimmed, its case kept).
Json memberServiceDeleteBody(const Json& request, const QString& typed);

// An application being written in the dialog.
struct MemberServiceApplication {
    QString type;
    std::optional<QString> libraryId;
    QString subject, title, author, identifier, message;
};
bool memberServiceIsTitleRequest(const QString& type);
// Label and help keys of the dialog's type.
QString memberServiceApplicationTitleKey(const QString& type);
QString memberServiceApplicationHelpKey(const QString& type);
bool memberServiceApplicationReady(const MemberServiceApplication& application);
bool memberServiceApplicationDirty(const MemberServiceApplication& application);
// The payload without requestKey, keys in wire order.
Json memberServiceApplicationPayload(const MemberServiceApplication& application);

// One request key per distinct payload: the same payload sent again keeps its key.
class MemberServiceRequestKey {
public:
    // The payload with requestKey added.
    Json keyed(const Json& payload);
    const QString& key() const { return _key; }

private:
    std::string _lastPayload;
    QString _key;
};

} // namespace opac
