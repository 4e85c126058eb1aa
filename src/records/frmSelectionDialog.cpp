/*
 * Shows a modal list from which one entry is picked and leaves the answer in a hidden text box. OK
 * and a double-click both go through answerSelected, which stores the row number and then hides
 * the window; Cancel clears the text and hides it. Hiding ends a modal run, so the answer has to
 * be written first. The window is only hidden here, not destroyed, so the text can still be read
 * afterwards.
 */
#include "records/frmSelectionDialog.h"

#include "core/frmResources.h"
#include "core/modErrorHandler.h"
#include "platform/ui/Forms.h"
#include "platform/ui/UiHelpers.h"

#include <QCloseEvent>
#include <QIcon>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

frmSelectionDialog::frmSelectionDialog(QWidget* owner)
    // No close box: only OK, Cancel or a double-click ends the choice.
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmSelectionDialog"));
    Forms::add(this);
    setModal(true);
    setFont(LayoutFont(QStringLiteral("MS Sans Serif"), 8.25));
    setFixedSize(twipsToPixelsX(4920), twipsToPixelsY(2430));
    setWindowTitle(QStringLiteral("#"));

    lstSelections = placeTwips(new QListWidget(this), QStringLiteral("lstSelections"), 45, 45, 4830, 1815);
    lstSelections->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(lstSelections, &QListWidget::itemDoubleClicked, this, [this] { answerSelected(); });

    const struct { const char* caption; int left, top, width; } buttons[3] = {
        {"&OK", 2385, 1995, 1200}, {"&Cancel", 3690, 1995, 1200}, {"&Help", 45, 1980, 705}};
    for (int i = 0; i < 3; ++i) {
        auto* b = placeTwips(new QPushButton(QString::fromLatin1(buttons[i].caption), this),
                             QStringLiteral("buttonSelection_%1").arg(i), buttons[i].left, buttons[i].top, buttons[i].width, 330);
        // Keeps Enter in the list from pressing one of the buttons.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, i] { buttonSelection_Click(i); });
        buttonSelection[i] = b;
    }
    buttonSelection[2]->setIcon(QIcon(QStringLiteral(":/images/toolbar/help.svg")));

    txtSelectionMade = placeTwips(new QLineEdit(this), QStringLiteral("txtSelectionMade"), 900, 2025, 420, 285);
    txtSelectionMade->hide();
    txtSelectionMade->clear();
}

void frmSelectionDialog::answerSelected()
{
    // Without a selected entry there is no position to report: answer as Cancel does.
    ignoreErrors([&] {
        const int row = lstSelections->currentRow();
        // The current row need not be selected, for instance after Ctrl+click removes the
        // selection, so both are tested. With row 2 current and selected the answer is "2"; with
        // no current row (-1) the item lookup is skipped.
        const bool chosen = row >= 0 && lstSelections->item(row)->isSelected();
        txtSelectionMade->setText(chosen ? QString::number(row) : QString());
    });
    ignoreErrors([&] { hide(); });
}

// The index follows the order of the button table in the constructor. Help leaves the window open
// and the stored text as it was.
void frmSelectionDialog::buttonSelection_Click(int index)
{
    switch (index) {
    case 0:
        answerSelected();
        break;
    case 1:
        ignoreErrors([&] { txtSelectionMade->clear(); });
        ignoreErrors([&] { hide(); });
        break;
    case 2:
        ShowHelpContext(107);
        break;
    default:
        break;
    }
}

void frmSelectionDialog::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Lets the arrow keys move through the list at once.
    ignoreErrors([&] { lstSelections->setFocus(); });
}

void frmSelectionDialog::reject()
{
    // Esc does not end the choice.
}

void frmSelectionDialog::closeEvent(QCloseEvent* e)
{
    // Nor does the window manager's close command while the choice is open; a hidden window
    // may be unloaded.
    if (isVisible())
        e->ignore();
    else
        QDialog::closeEvent(e);
}
