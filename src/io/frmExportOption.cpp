/*
 * Builds the fixed-size export dialog in code and turns the states of its controls into plain
 * answers. The Export and Cancel buttons and Esc all end in Command1_Click, which hides the
 * dialog; a cancel is remembered only as the checked state of a third radio button. The query
 * methods read the controls at the moment they are called, so the dialog must still exist then.
 * Cancelled has to be asked first, because the other answers keep their values after a cancel.
 */
#include "io/frmExportOption.h"

#include "core/frmResources.h"
#include "core/modErrorHandler.h"
#include "platform/ui/Forms.h"
#include "platform/ui/UiHelpers.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QIcon>
#include <QPushButton>
#include <QRadioButton>

namespace {
constexpr int kHelpContext = 311;
}

frmExportOption::frmExportOption(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmExportOption"));
    Forms::add(this);
    setModal(true);
    setWindowTitle(QStringLiteral("Export Links"));
    setFont(LayoutFont(QStringLiteral("MS Sans Serif"), 8.25));
    setFixedSize(twipsToPixelsX(4515), twipsToPixelsY(2580));

    Frame1 = placeTwips(new QGroupBox(QStringLiteral("Which links do you wish to export?"), this), QStringLiteral("Frame1"), 60, 45, 3540, 825);
    // Qt makes radio buttons exclusive within one parent. These two share Frame1, while
    // optExport[2] is a child of the dialog, so checking that one leaves this choice as it was.
    optExport[0] = placeTwips(new QRadioButton(QStringLiteral("Only those added since the last export"), Frame1),
                              QStringLiteral("optExport_0"), 105, 270, 3390, 240);
    optExport[1] = placeTwips(new QRadioButton(QStringLiteral("Export all links"), Frame1), QStringLiteral("optExport_1"), 105, 525, 3390, 240);
    optExport[0]->setChecked(true);

    Frame2 = placeTwips(new QGroupBox(QStringLiteral("Select the link status to export"), this), QStringLiteral("Frame2"), 60, 945, 3540, 1110);
    const char* names[6] = {"Offer", "In-Progress", "Active", "Broken", "Inactive", "Declined"};
    for (int k = 0; k < 6; ++k) {
        // Two columns of three: k = 4 lands at left 1800 and top 270 + (4 % 3) * 270 = 540, beside
        // k = 1. StatusChecked takes the same index, so the order of the names must match the
        // status numbers its caller passes.
        chkboxStatus[k] = placeTwips(new QCheckBox(QString::fromLatin1(names[k]), Frame2), QStringLiteral("chkboxStatus_%1").arg(k),
                                     k < 3 ? 105 : 1800, 270 + (k % 3) * 270, 1590, 240);
        chkboxStatus[k]->setChecked(k < 3);
    }

    chkboxNewWindow = placeTwips(new QCheckBox(QStringLiteral("Force links to open a new browser window."), this),
                                 QStringLiteral("chkboxNewWindow"), 105, 2175, 4320, 240);

    // Selected only by Cancel; it stands below the visible area.
    optExport[2] = placeTwips(new QRadioButton(QStringLiteral("User Canceled"), this), QStringLiteral("optExport_2"), 90, 2700, 1500, 240);

    const auto button = [this](QPushButton* b, const QString& name, int top) {
        placeTwips(b, name, 3690, top, 765, 345);
        // Without this, Enter in a dialog would press one of the buttons.
        b->setAutoDefault(false);
        return b;
    };
    Command1[1] = button(new QPushButton(QStringLiteral("&Export"), this), QStringLiteral("Command1_1"), 120);
    Command1[0] = button(new QPushButton(QStringLiteral("&Cancel"), this), QStringLiteral("Command1_0"), 540);
    HelpButton = button(new QPushButton(QStringLiteral("&Help"), this), QStringLiteral("HelpButton"), 960);
    HelpButton->setIcon(QIcon(QStringLiteral(":/images/toolbar/help.svg")));
    for (int i = 0; i < 2; ++i)
        connect(Command1[i], &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
    connect(HelpButton, &QPushButton::clicked, this, &frmExportOption::HelpButton_Click);

    setTabOrder(optExport[0], optExport[1]);
    setTabOrder(optExport[1], chkboxStatus[0]);
    for (int k = 0; k < 5; ++k)
        setTabOrder(chkboxStatus[k], chkboxStatus[k + 1]);
    setTabOrder(chkboxStatus[5], chkboxNewWindow);
    setTabOrder(chkboxNewWindow, Command1[1]);
    setTabOrder(Command1[1], Command1[0]);
    setTabOrder(Command1[0], HelpButton);

    if (owner) {
        const QRect o = owner->frameGeometry();
        // Centres the dialog on its owner: an owner at left 100 and 800 wide with a dialog 300
        // wide gives 100 + 250 = 350.
        move(o.left() + (o.width() - width()) / 2, o.top() + (o.height() - height()) / 2);
    }
}

bool frmExportOption::Cancelled() const { return optExport[2]->isChecked(); }
bool frmExportOption::IncludeAll() const { return optExport[1]->isChecked(); }
bool frmExportOption::StatusChecked(int status) const
{
    // The range is tested before the array is read, so a status outside 0 to 5 counts as not
    // selected.
    return status >= 0 && status < 6 && chkboxStatus[status]->checkState() == Qt::Checked;
}
bool frmExportOption::NewWindow() const { return chkboxNewWindow->checkState() == Qt::Checked; }

void frmExportOption::Command1_Click(int index)
{
    // The cancel mark is set before hiding, so it is already in place for code that resumes once
    // the dialog is hidden.
    if (index == 0)
        ignoreErrors([&] { optExport[2]->setChecked(true); });
    ignoreErrors([&] { hide(); });
}

void frmExportOption::reject()
{
    // QDialog::reject is not called: Esc has to set the cancel mark too, or it would look like an
    // accepted export.
    Command1_Click(0);
}

void frmExportOption::HelpButton_Click()
{
    ShowHelpContext(kHelpContext);
}
