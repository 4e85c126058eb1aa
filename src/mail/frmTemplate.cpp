/*
 * Builds a fixed-size modal dialog whose one set of controls serves both modes, and rearranges it
 * on each showing. A change of type row refills the name list through cMail, and a change of name
 * row copies that name into the text box. OK checks the entry for the mode in sMode; OK and Cancel
 * both report through bCancel and only hide the window, so the controls keep their contents for
 * the caller to read. sMode has to be set before the dialog is shown, since the layout is chosen
 * then.
 */
#include "mail/frmTemplate.h"

#include "core/modErrorHandler.h"
#include "core/modHarbinvale.h"
#include "mail/clsMailTemplate.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/UiHelpers.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {
// The window's outer sizes are given with its border and title bar; these take them off.
constexpr int kFrameWidth = 90;
constexpr int kFrameHeight = 480;
constexpr int kWidth = 5415;
}

frmTemplate::frmTemplate(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmTemplate"));
    Forms::add(this);
    setModal(true);
    setFont(LayoutFont(QStringLiteral("MS Sans Serif"), 8.25));
    setFixedSize(twipsToPixelsX(kWidth - kFrameWidth), twipsToPixelsY(4935 - kFrameHeight));

    lblTemplateType_0 = placeTwips(new QLabel(QStringLiteral("Select a template type:"), this),
                                   QStringLiteral("lblTemplateType_0"), 135, 135, 1860, 195);
    lstTemplateType = placeTwips(new QListWidget(this), QStringLiteral("lstTemplateType"), 135, 360, 5145, 1620);
    lblTemplateName = placeTwips(new QLabel(this), QStringLiteral("lblTemplateName"), 135, 2115, 2130, 195);
    lstTemplateName = placeTwips(new QListWidget(this), QStringLiteral("lstTemplateName"), 135, 2340, 5145, 1620);
    // Shares the spot of lstTemplateName; Form_Activate shows one of the two and hides the other.
    txtTemplateName = placeTwips(new QLineEdit(this), QStringLiteral("txtTemplateName"), 135, 2340, 5145, 330);
    cmdOK = placeTwips(new QPushButton(QStringLiteral("&OK"), this), QStringLiteral("cmdOK"), 1620, 4095, 1050, 330);
    cmdCancel = placeTwips(new QPushButton(QStringLiteral("&Cancel"), this), QStringLiteral("cmdCancel"), 2745, 4095, 1050, 330);
    // Enter confirms nothing: neither button is the default.
    cmdOK->setAutoDefault(false);
    cmdCancel->setAutoDefault(false);

    setTabOrder(lstTemplateType, lstTemplateName);
    setTabOrder(lstTemplateName, cmdOK);
    setTabOrder(cmdOK, cmdCancel);
    setTabOrder(cmdCancel, txtTemplateName);

    // The selection signals fire for selections made by code too, as the first showing's does.
    connect(lstTemplateType, &QListWidget::currentRowChanged, this, [this] { lstTemplateType_Click(); });
    connect(lstTemplateName, &QListWidget::currentRowChanged, this, [this] { lstTemplateName_Click(); });
    // A double click takes the same path as OK, its checks included.
    connect(lstTemplateName, &QListWidget::itemDoubleClicked, this, [this] { cmdOK_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, &frmTemplate::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmTemplate::cmdCancel_Click);
}

frmTemplate::~frmTemplate() = default;

void frmTemplate::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A spontaneous show comes from the window system, as when a minimised window is restored, and
    // must not lay the dialog out again.
    if (!e->spontaneous())
        Form_Activate();
}

void frmTemplate::Form_Activate()
{
    const bool open = sMode == QLatin1String("Open");
    // Each step is guarded on its own, so that one failing does not keep the later ones from
    // running. Without the name list the window is shorter: 3825 - 480 = 3345 twips inside,
    // against 4455 for "Open".
    ignoreErrors([&] {
        setFixedSize(twipsToPixelsX(kWidth - kFrameWidth), twipsToPixelsY((open ? 4935 : 3825) - kFrameHeight));
        setWindowTitle(open ? QStringLiteral("Open Template") : QStringLiteral("New Template"));
    });
    ignoreErrors([&] {
        const int top = twipsToPixelsY(open ? 4095 : 2925);
        cmdOK->move(cmdOK->x(), top);
        cmdCancel->move(cmdCancel->x(), top);
    });
    ignoreErrors([&] {
        lblTemplateName->setText(open ? QStringLiteral("Select a template name:") : QStringLiteral("Enter a new template name:"));
    });
    // mLastMode is the mode last confirmed with OK. After an "Open" the box holds the name picked
    // from the list, which must not be offered as a new one.
    if (!open && mLastMode == QLatin1String("Open"))
        ignoreErrors([&] { txtTemplateName->clear(); });
    ignoreErrors([&] {
        lstTemplateName->setVisible(open);
        txtTemplateName->setVisible(!open);
    });
    ignoreErrors([&] {
        // Only a list with no current row gets one, so later showings keep the user's type.
        // Setting the row runs lstTemplateType_Click, which fills the names.
        if (lstTemplateType->count() > 0 && lstTemplateType->currentRow() < 0)
            lstTemplateType->setCurrentRow(0);
    });
    // Centred on the owner.
    ignoreErrors([&] {
        if (QWidget* owner = parentWidget()) {
            const QRect o = owner->frameGeometry();
            // Needs the size set above. An owner 1000 pixels wide at left 200 and a dialog 356
            // wide give 200 + 644 / 2 = 522.
            move(o.left() + (o.width() - frameGeometry().width()) / 2, o.top() + (o.height() - frameGeometry().height()) / 2);
        }
    });
}

void frmTemplate::lstTemplateType_Click()
{
    const int row = lstTemplateType->currentRow();
    if (row < 0)
        return;
    ignoreErrors([&] { lstTemplateName->clear(); });
    bool loaded = false;
    ignoreErrors([&] {
        // Types are numbered from 1 and rows from 0, so row 0 asks for type 1.
        loaded = required(cMail).LoadMessageNamesLB(lstTemplateName, qint16(row + 1));
    });
    if (!loaded)
        return;
    ignoreErrors([&] {
        if (lstTemplateName->count() > 0)
            lstTemplateName->setCurrentRow(0);
    });
    // Has to follow the selection above, whose signal has just copied the first name into the box.
    ignoreErrors([&] { txtTemplateName->clear(); });
}

void frmTemplate::lstTemplateName_Click()
{
    ignoreErrors([&] {
        if (QListWidgetItem* item = lstTemplateName->currentItem(); item && item->isSelected())
            txtTemplateName->setText(item->text());
    });
}

void frmTemplate::cmdOK_Click()
{
    if (sMode == QLatin1String("Open")) {
        if (lstTemplateName->currentRow() < 0 || lstTemplateName->selectedItems().isEmpty()) {
            ignoreErrors([] { MsgBox(QStringLiteral("You must select a Template Name."), vbExclamation, ProgramTitle()); });
            return;
        }
    } else {
        const QString name = txtTemplateName->text();
        if (name.isEmpty()) {
            ignoreErrors([] { MsgBox(QStringLiteral("You must enter a Template Name."), vbExclamation, ProgramTitle()); });
            return;
        }
        // Spaces around the name and its case do not matter here: " default " is refused too. The
        // text in the box stays as typed.
        if (name.trimmed().toUpper() == QLatin1String("DEFAULT")) {
            ignoreErrors([] { MsgBox(QStringLiteral("You cannot overwrite the Default template."), vbCritical, ProgramTitle()); });
            return;
        }
    }
    // Reached only when the checks pass, so a refused or cancelled showing leaves mLastMode as it
    // was.
    mLastMode = sMode;
    bCancel = false;
    hide();
}

void frmTemplate::cmdCancel_Click()
{
    bCancel = true;
    hide();
}

void frmTemplate::reject()
{
    // Esc is the Cancel button.
    if (isVisible())
        cmdCancel_Click();
}

void frmTemplate::closeEvent(QCloseEvent* e)
{
    // There is no close box; a close from code (the editor's unload) drops the store.
    if (e->spontaneous()) {
        // A close asked for by the window system is refused, leaving the dialog open and cMail in
        // place.
        e->ignore();
        return;
    }
    cMail.reset();
    e->accept();
}
