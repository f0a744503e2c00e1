/*
 * Launches through LaunchExternal and, on failure, shows the reason it reported as a warning over
 * parent, returning false.
 */
#include "core/widgets/launch.h"

#include "core/launcher.h"
#include "core/widgets/messagedialog.h"

namespace vyra {

bool LaunchExternalFrom(QWidget* parent, const QString& program, const QString& parameter)
{
    QString failure;
    if (LaunchExternal(program, parameter, &failure))
        return true;
    ShowMessageDialog(MessageKind::Warning, failure, parent);
    return false;
}

} // namespace vyra
