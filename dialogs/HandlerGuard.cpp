/*
 * Runs a handler and turns any exception it throws into an error box: ErrorTextOf maps the
 * exception to text, and RunGuarded shows that text unless it is empty, which a cancellation or a
 * null exception gives.
 */
#include "dialogs/HandlerGuard.h"

#include "dialogs/MsgDialogs.h"
#include "foundation/FileUtils.h"
#include "foundation/LangUtils.h"
#include "foundation/Progress.h"

#include <new>

namespace dialogs {

using namespace foundation;

QString ErrorTextOf(const std::exception_ptr &error)
{
    if (!error)
        return QString();
    try {
        std::rethrow_exception(error);
    } catch (const foundation::ECancelled &) {
        return QString();
    } catch (const std::bad_alloc &) {
        // bad_alloc is a std::exception, so this handler must come before the general one to get
        // its own text.
        return TranslateIn(DialogsTextDomain, N_("Out of memory"));
    } catch (const std::exception &e) {
        return foundation::ErrorMessageOf(e);
    } catch (...) {
        return TranslateIn(DialogsTextDomain, N_("Unknown error"));
    }
}

void ShowErrorBox(const QString &message)
{
    ErrorDialog(message);
}

bool RunGuarded(const std::function<void()> &handler)
{
    std::exception_ptr error;
    try {
        handler();
        return true;
    } catch (...) {
        error = std::current_exception();
    }
    // Shown outside the catch block: the box runs an event loop, in which
    // other handlers may throw and catch.
    const QString text = ErrorTextOf(error);
    if (!text.isEmpty())
        ShowErrorBox(text);
    return false;
}

} // namespace dialogs
