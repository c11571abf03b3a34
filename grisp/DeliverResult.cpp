/*
 * Turns each kind of Result into a return value or an exception; InOut breaks out of the switch to
 * reach the throw.
 */
#include "DeliverResult.h"

#include "ByteFile.h"
#include "Dialogs.h"

#include <QString>

namespace grisp {

bool deliver(const Result& result)
{
    switch (result.kind()) {
    case Result::Kind::Ok:
        return true;
    case Result::Kind::Input:
        ShowMessage(QString::fromStdString(result.text()));
        return false;
    case Result::Kind::InOut:
        break;
    }
    throw EInOutError(result.code(), result.text());
}

} // namespace grisp
