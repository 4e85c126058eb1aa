/*
 * Turns Esc, a plain close and a direct call into one Forms::unload: m_unloading keeps closeEvent
 * from scheduling another, and m_closing lets reject() pass to QDialog.
 */
#include "platform/ui/UnloadingDialog.h"

#include "platform/ui/Forms.h"

#include <QCloseEvent>
#include <QPointer>
#include <QTimer>

bool UnloadingDialog::unloadMe()
{
    QPointer<UnloadingDialog> guard(this);
    m_unloading = true;
    const bool gone = Forms::unload(this);
    // The dialog may be gone by now, so guard is tested before the member.
    if (guard && !gone)
        m_unloading = false;
    return gone;
}

void UnloadingDialog::unloadLater()
{
    QTimer::singleShot(0, this, [this] { unloadMe(); });
}

void UnloadingDialog::reject()
{
    if (m_closing)
        QDialog::reject();
    else
        unloadMe();
}

void UnloadingDialog::closeEvent(QCloseEvent* e)
{
    m_closing = true;
    QDialog::closeEvent(e);
    if (!m_unloading && e->isAccepted())
        unloadLater();
}
