/*
 * Translates service requests and applications between the backend's JSON and what the member sees
 * and types, with changing state only in MemberServiceRequestKey. The display functions return
 * label keys or text taken from the JSON, and the caller looks the keys up. For deleting, the
 * confirmation code is derived from the request's id and the typed text goes into the body. For an
 * application, the checks and the payload both work on trimmed text, and keyed() adds a request
 * key to the finished payload.
 */
#include "services/member_services.h"

#include <QUuid>

namespace opac {

const QList<MemberServiceDescriptor>& memberServiceCatalogue() {
    // Built on first use and kept until the program ends, so callers may hold on to the returned
    // reference.
    static const QList<MemberServiceDescriptor> catalogue{
        {"enquiry", "askLibrarian", "serviceEnquiryHelp"},
        {"title_request", "serviceRequestTitle", "serviceTitleHelp"},
        {"interlibrary_loan", "serviceInterlibraryLoan", "serviceIllHelp"},
        {"readingRoom", "serviceStudySpace", "serviceStudyHelp"},
        {"clearance", "serviceClearance", "serviceClearanceHelp"},
    };
    return catalogue;
}

QString memberServiceTitleKey(const QString& type) {
    for (const MemberServiceDescriptor& service : memberServiceCatalogue()) {
        if (type == QLatin1String(service.type))
            return QString::fromLatin1(service.titleKey);
    }
    return QStringLiteral("services");
}

QString memberServiceStatusKey(const QString& status) {
    static const std::pair<const char*, const char*> kStatuses[] = {
        {"submitted", "serviceStatusSubmitted"}, {"in_review", "serviceStatusInReview"},
        {"resolved", "serviceStatusResolved"},   {"declined", "serviceStatusDeclined"},
        {"cancelled", "serviceStatusCancelled"},
    };
    for (const auto& [value, key] : kStatuses) {
        if (status == QLatin1String(value))
            return QString::fromLatin1(key);
    }
    return QStringLiteral("serviceStatusUnknown");
}

bool memberServiceOffered(const Json& requestsReply, const QString& type) {
    return jsonFlag(jsonObject(requestsReply, "capabilities"), type.toStdString()) &&
           !jsonList(requestsReply, "libraries").empty();
}

QString memberServiceRequestCount(const Json& requestsReply) {
    // Null is the one case that falls back to counting: a total of 0 is used as it stands, and a
    // total of 57 stays 57 even if the reply holds just 20 items.
    const Json& total = jsonMember(jsonObject(requestsReply, "pagination"), "total");
    if (!total.is_null())
        return jsonText(total);
    return QString::number(jsonList(requestsReply, "items").size());
}

QString memberServiceRequestTitle(const Json& request) {
    // A subject that is present but empty still wins; details.title is not consulted then.
    const Json& subject = jsonMember(request, "subject");
    if (!subject.is_null())
        return jsonText(subject);
    return jsonText(jsonObject(request, "details"), "title");
}

QString memberServiceRequestTypeKey(const Json& request) {
    const Json& type = jsonMember(request, "type");
    return memberServiceTitleKey(jsonText(type.is_null() ? jsonMember(request, "source") : type));
}

QString memberServiceConfirmationCode(const Json& request) {
    QString id = jsonText(request, "id");
    // Hyphens go first so that they use up none of the six places: "3f2-a9b1c" becomes "3f2a9b1c",
    // then "3f2a9b" and finally "3F2A9B".
    id.remove(QLatin1Char('-'));
    return id.left(6).toUpper();
}

Json memberServiceDeleteBody(const Json& request, const QString& typed) {
    Json body = Json::object();
    body["source"] = jsonMember(request, "source");
    body["revision"] = jsonMember(request, "revision");
    body["confirmation"] = typed.trimmed().toStdString();
    return body;
}

bool memberServiceIsTitleRequest(const QString& type) {
    return type == QLatin1String("title_request") || type == QLatin1String("interlibrary_loan");
}

QString memberServiceApplicationTitleKey(const QString& type) {
    return type == QLatin1String("readingRoom") ? QStringLiteral("services") : memberServiceTitleKey(type);
}

QString memberServiceApplicationHelpKey(const QString& type) {
    for (const MemberServiceDescriptor& service : memberServiceCatalogue()) {
        // The reading room is passed over although the catalogue holds a help key for it, so it
        // gets the general staff review key, as an unknown type does.
        if (type == QLatin1String(service.type) && type != QLatin1String("readingRoom"))
            return QString::fromLatin1(service.helpKey);
    }
    return QStringLiteral("serviceStaffReview");
}

bool memberServiceApplicationReady(const MemberServiceApplication& a) {
    if (!a.libraryId)
        return false;
    // An enquiry needs both texts, while a title request needs just its title. Other types need no
    // more than the library checked above.
    if (a.type == QLatin1String("enquiry"))
        return !a.subject.trimmed().isEmpty() && !a.message.trimmed().isEmpty();
    if (memberServiceIsTitleRequest(a.type))
        return !a.title.trimmed().isEmpty();
    return true;
}

bool memberServiceApplicationDirty(const MemberServiceApplication& a) {
    // A chosen library counts as a change even when the texts are blank. The type does not count.
    if (a.libraryId)
        return true;
    for (const QString* text : {&a.subject, &a.title, &a.author, &a.identifier, &a.message}) {
        if (!text->trimmed().isEmpty())
            return true;
    }
    return false;
}

Json memberServiceApplicationPayload(const MemberServiceApplication& a) {
    Json payload = Json::object();
    payload["type"] = a.type.toStdString();
    // Without a library the key is still sent, with a null value.
    payload["libraryId"] = a.libraryId ? Json(a.libraryId->toStdString()) : Json();
    if (a.type == QLatin1String("enquiry"))
        payload["subject"] = a.subject.trimmed().toStdString();
    if (memberServiceIsTitleRequest(a.type)) {
        payload["title"] = a.title.trimmed().toStdString();
        payload["author"] = a.author.trimmed().toStdString();
        payload["identifier"] = a.identifier.trimmed().toStdString();
    }
    payload["message"] = a.message.trimmed().toStdString();
    return payload;
}

Json MemberServiceRequestKey::keyed(const Json& payload) {
    // The text is compared before requestKey is added, since the key would make a repeat differ.
    // Only the last payload is remembered: sending A, A, B, A gives keys 1, 1, 2, 3.
    const std::string text = payload.dump();
    if (_key.isEmpty() || text != _lastPayload) {
        _lastPayload = text;
        _key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
    Json sent = payload;
    sent["requestKey"] = _key.toStdString();
    return sent;
}

} // namespace opac
