/*
 * Builds a small modal dialog that starts a printed report and then closes itself. The constructor
 * makes and places all controls, shows the current site's name and selects the first sort order.
 * Every button leads to Command1_Click, which reads the chosen order, asks the main window for the
 * report where one was chosen, and unloads the dialog. The key handler keeps Esc and Enter from
 * reaching the dialog's standard handling.
 */
#include "records/frmSiteReport.h"

#include "core/MainWindowInterface.h"
#include "core/globals.h"
#include "core/modErrorHandler.h"
#include "platform/ui/Forms.h"
#include "platform/ui/UiHelpers.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

frmSiteReport::frmSiteReport(QWidget* owner)
    : UnloadingDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                         | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("frmSiteReport"));
    Forms::add(this);
    setModal(true);
    setFont(LayoutFont(QStringLiteral("MS Sans Serif"), 8.25));
    setFixedSize(twipsToPixelsX(5130), twipsToPixelsY(1455));
    setWindowTitle(QStringLiteral("Site Report"));
    // The size is fixed before this point, so width() and height() are final. A dialog 342 pixels
    // wide on a screen 1920 wide starts at (1920 - 342) / 2 = 789, plus the screen's own left
    // edge.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        move(s.left() + (s.width() - width()) / 2, s.top() + (s.height() - height()) / 2);
    }

    auto* label1 = placeTwips(new QLabel(QStringLiteral("Current Site:"), this), QStringLiteral("Label1"), 495, 135, 1275, 195);
    label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblCurrentSite = placeTwips(new QLabel(this), QStringLiteral("lblCurrentSite"), 1845, 135, 3165, 195);
    lblCurrentSite->setFont(LayoutFont(QStringLiteral("MS Sans Serif"), 8.25, true));
    auto* label2 = placeTwips(new QLabel(QStringLiteral("Print reciprocal links by:"), this), QStringLiteral("Label2"), 90, 495, 1680, 195);
    label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Wider in this font than its place: it keeps its right edge beside the list and grows left.
    if (label2->sizeHint().width() > label2->width())
        label2->setGeometry(0, label2->y(), label2->x() + label2->width(), label2->height());
    cboxLinkOrder = placeTwips(new QComboBox(this), QStringLiteral("cboxLinkOrder"), 1800, 450, 2265, 315);
    cboxLinkOrder->addItems({QStringLiteral("Title"), QStringLiteral("Home Page URL"), QStringLiteral("Link Page URL"),
                             QStringLiteral("Email")});

    // An entry's position is the index that Command1_Click receives: 0 current site, 1 all sites,
    // 2 cancel. Reordering the entries changes what the buttons do.
    const struct { const char* caption; int left; } buttons[3] = {
        {"&Print Current Site", 135}, {"Print &All Sites", 1800}, {"&Cancel", 3465}};
    for (int i = 0; i < 3; ++i) {
        auto* b = placeTwips(new QPushButton(QString::fromLatin1(buttons[i].caption), this), QStringLiteral("Command1_%1").arg(i),
                             buttons[i].left, 945, 1545, 375);
        // No default button: Enter presses the button that has the focus.
        b->setAutoDefault(true);
        connect(b, &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
        Command1[i] = b;
    }
    setTabOrder(Command1[0], Command1[1]);
    setTabOrder(Command1[1], Command1[2]);
    setTabOrder(Command1[2], cboxLinkOrder);
    Command1[0]->setFocus();

    ignoreErrors([&] { lblCurrentSite->setText(gCurrentSite); });
    ignoreErrors([&] { cboxLinkOrder->setCurrentIndex(0); });
}

void frmSiteReport::Command1_Click(int index)
{
    QString order;
    ignoreErrors([&] { order = cboxLinkOrder->currentText(); });
    ignoreErrors([&] {
        IMainWindow* main = MainWindow();
        if (!main)
            return;
        // An empty site name asks for all sites. Index 2 matches neither branch, so Cancel goes
        // straight on to the unload; the return above leaves only the lambda, so the dialog
        // unloads without a main window too.
        if (index == 0)
            main->SiteReport(gCurrentSite, order);
        else if (index == 1)
            main->SiteReport(QString(), order);
    });
    ignoreErrors([&] { unloadMe(); });
}

void frmSiteReport::keyPressEvent(QKeyEvent* e)
{
    // Esc does nothing here: the dialog has no cancel button. Nor has it a default button, so
    // Enter presses only a button that has the focus (the button takes that key itself).
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Accepted and not passed on, because QDialog would reject the dialog on Esc and look for
        // a default button on Enter.
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}
