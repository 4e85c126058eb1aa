#pragma once
// A list-choice dialog for one command: set the owner and caption, then GetSelection shows the
// texts and returns the chosen 0-based position as text, or "" when the user cancelled.
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

class QWidget;
class frmSelectionDialog;

class clsSelectionDialog
{
public:
    clsSelectionDialog();
    ~clsSelectionDialog();
    clsSelectionDialog(const clsSelectionDialog&) = delete;
    clsSelectionDialog& operator=(const clsSelectionDialog&) = delete;

    // Appends the texts to the list (a second call on the same object appends after the first),
    // preselects DefaultItem (entry 0 when it is negative) and shows the window modally.
    QVariant GetSelection(const QStringList& arraySelections, qint32 DefaultItem);

    void setParent(QWidget* parent);
    QWidget* Parent() const { return mParent; }
    void setCaption(const QString& caption);
    QString Caption() const { return mCaption; }

    // The object's own window (for tests and for callers that need to reach its controls).
    frmSelectionDialog* form() const { return mForm; }

private:
    QPointer<frmSelectionDialog> mForm;
    QPointer<QWidget> mParent;
    QString mCaption;
};
