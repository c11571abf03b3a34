// The system's default output or input device as the sound server names it.
//
// Qt Multimedia 6.4 flags no input as the default (it reports the first source listed), so the
// server is asked for its default sink and source by name, at each call: a default changed while
// the program runs applies from the next stream. Where the server cannot be asked, Qt's own
// default stands.
#pragma once

#include <QAudioDevice>
#include <QByteArray>
#include <QList>

namespace platform {

// The default device of one direction, or a null device when there is none.
QAudioDevice defaultDevice(bool output);
// The entry of list whose id is the server's name serverDefault; when none matches (or the name
// is empty), the entry Qt flags as default, else fallback.
QAudioDevice pickDefault(const QList<QAudioDevice>& list, const QByteArray& serverDefault,
                         const QAudioDevice& fallback);

} // namespace platform
