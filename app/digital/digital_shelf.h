#pragma once

#include "core/opac_json.h"

#include <QSet>
#include <QString>

#include <optional>

// The digital shelf's rules that need no screen: how loans and resources are laid out, what a card
// reads from a loan, the keys the cache is tidied by, and where a loan's content is handed on.
namespace opac {

// Columns of the loan cards for the width they have: 4 from 1100, 3 from 780, 2 from 520, else 1.
int digitalLoanColumns(int width);
// Columns of the resource grid: 4 from 900, 3 from 600, 2 from 380, else 1.
int digitalResourceColumns(int width);

// A loan page reply's `pagination.page` and `pagination.lastPage` (missing: 1; never below 1).
int digitalLoanReplyPage(const Json& reply);
int digitalLoanReplyLastPage(const Json& reply);

// The reading progress in percent, clamped to 0..100 (missing or not a number: 0).
double digitalLoanProgress(const Json& loan);

// The keys "<memberId>::<id>" of the loans of both sections that are not "active".
QSet<QString> digitalInactiveLoanKeys(const Json& activeItems, const Json& historyItems);

// The loan that "Read now" on an open resource makes from the open request's reply.
Json digitalLoanFromOpenedResource(const Json& reply, const Json& resource);

// Whether a format (any case) is one of the audio formats: mp3, m4a, aac, ogg, wav.
bool digitalIsAudioFormat(const QString& format);

// A type that contains "audio" (any case), or an audio format.
bool digitalLoanIsAudio(const Json& loan);

// Formats whose decrypted copy may be handed to an outside program.
bool digitalFormatMayOpenOutside(const QString& format);

// Where the content of a loan goes once it has been granted.
enum class DigitalHandOff { Reader, Download, AudioPlayer, SystemHandler };
DigitalHandOff digitalHandOffFor(const QString& purpose, const QString& format, bool audio, bool pageShown,
                                 bool builtInAudioPlayer);

// Whether this platform has a built-in audio player for audio loans: QtMultimedia stands in for
// it everywhere but on Windows, whose audio goes to the system's handler.
bool opacDigitalBuiltInAudioPlayer();
// Tests: overrides the answer (none: the platform's).
void opacOverrideDigitalBuiltInAudioPlayer(std::optional<bool> value);

// "/digital/loans/<id>" followed by `tail` ("/grant", "/shelf" or nothing), the id as one segment.
QString digitalLoanPath(const QString& loanId, const QString& tail = {});

} // namespace opac
