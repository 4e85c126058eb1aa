/*
 * Wraps one frmSelectionDialog, made with the object, for a single list choice. GetSelection fills
 * the list, places the window over its owner, runs it and reads the answer from txtSelectionMade.
 */
#include "records/clsSelectionDialog.h"

#include "core/modErrorHandler.h"
#include "records/frmSelectionDialog.h"

#include <QLineEdit>
#include <QListWidget>

clsSelectionDialog::clsSelectionDialog()
{
    ignoreErrors([&] { mForm = new frmSelectionDialog; });
}

clsSelectionDialog::~clsSelectionDialog()
{
    // Once parented to the owner, the window can be deleted with it; the QPointer is then null,
    // and deleting null does nothing.
    ignoreErrors([&] { delete mForm.data(); });
}

void clsSelectionDialog::setParent(QWidget* parent)
{
    mParent = parent;
}

void clsSelectionDialog::setCaption(const QString& caption)
{
    mCaption = caption;
    ignoreErrors([&] { if (mForm) mForm->setWindowTitle(caption); });
}

QVariant clsSelectionDialog::GetSelection(const QStringList& arraySelections, qint32 DefaultItem)
{
    if (!mForm)
        return QString();
    for (const QString& s : arraySelections)
        ignoreErrors([&] { mForm->lstSelections->addItem(s); });
    ignoreErrors([&] {
        // A position the list cannot take selects nothing.
        const int row = DefaultItem > -1 ? DefaultItem : 0;
        if (row < mForm->lstSelections->count())
            mForm->lstSelections->setCurrentRow(row);
    });
    // The flags are passed again because setParent without them would turn the window into an
    // embedded child widget.
    ignoreErrors([&] {
        // Modal over the owner and centred on it.
        if (mParent && mForm->parentWidget() != mParent)
            mForm->setParent(mParent, mForm->windowFlags());
        if (QWidget* owner = mForm->parentWidget()) {
            const QRect o = owner->frameGeometry();
            mForm->move(o.left() + (o.width() - mForm->width()) / 2, o.top() + (o.height() - mForm->height()) / 2);
        }
        mForm->exec();
    });
    QString answer;
    // exec() runs an event loop in which the form may be deleted, so the pointer is tested again.
    ignoreErrors([&] { if (mForm) answer = mForm->txtSelectionMade->text(); });
    return answer;
}
