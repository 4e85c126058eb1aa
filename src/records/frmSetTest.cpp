/*
 * Asks which link statuses to select or unselect for testing and whether to include all sites, and
 * holds the answers for the caller to read. The outcome is kept as text: "0" for Cancel, "1" for
 * Select, "2" for Unselect. Showing the window resets it to "0", a button other than Help
 * overwrites it and hides the window, and the check boxes keep their state between showings. The
 * close box unloads the dialog instead.
 */
#include "records/frmSetTest.h"

#include "core/MainWindowInterface.h"
#include "core/frmResources.h"
#include "core/globals.h"
#include "core/modErrorHandler.h"
#include "platform/ui/Forms.h"
#include "platform/ui/UiHelpers.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

// Reuses the dialog that Forms still holds, with the check boxes as the user left them, and builds
// a new one only when none is found. The name looked up must match the object name set in the
// constructor.
frmSetTest* frmSetTest::instance()
{
    if (auto* w = qobject_cast<frmSetTest*>(Forms::find(QStringLiteral("frmSetTest"))))
        return w;
    return new frmSetTest(MainWidget());
}

frmSetTest::frmSetTest(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                         | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("frmSetTest"));
    Forms::add(this);
    setModal(true);
    setFont(LayoutFont(QStringLiteral("MS Sans Serif"), 8.25));
    setFixedSize(twipsToPixelsX(3405), twipsToPixelsY(4095));
    setWindowTitle(QStringLiteral("Set Links for Testing"));

    auto* label = placeTwips(new QLabel(QStringLiteral("Use check boxes to select or unselect all links for testing."), this),
                             QStringLiteral("Label1"), 90, 90, 3255, 420);
    label->setFont(LayoutFont(QStringLiteral("MS Sans Serif"), 8.25, true));
    label->setWordWrap(true);

    auto* frame = placeTwips(new QGroupBox(QStringLiteral("Status"), this), QStringLiteral("Frame1"), 37, 630, 3300, 2445);
    // A little lower than drawn, so that the first box clears the frame's caption.
    static const int tops[6] = {330, 690, 1065, 1425, 1800, 2160};
    for (int i = 0; i < 6; ++i) {
        // Captioned with the status names; Active and Broken are the usual candidates for a test.
        const QString name = gStatusNames.value(i);
        mStatusToTest[i] = placeTwips(new QCheckBox(name, frame), QStringLiteral("StatusToTest_%1").arg(i), 90, tops[i], 3075, 195);
        // The preset goes by name, not position, so it survives a change in the order of
        // gStatusNames.
        mStatusToTest[i]->setChecked(name == QLatin1String("Active") || name == QLatin1String("Broken"));
    }
    mSelectAllSites = placeTwips(new QCheckBox(QStringLiteral("Include all sites."), this), QStringLiteral("SelectAllSites"), 315,
                                 3240, 1545, 195);
    FitCaptionWidth(mSelectAllSites);

    const struct { const char* caption; int left, top; } buttons[4] = {
        {"&Cancel", 2340, 3600}, {"&Select", 105, 3600}, {"&Unselect", 1140, 3600}, {"&Help", 2340, 3150}};
    for (int i = 0; i < 4; ++i) {
        auto* b = placeTwips(new QPushButton(QString::fromLatin1(buttons[i].caption), this), QStringLiteral("buttonLinks_%1").arg(i),
                             buttons[i].left, buttons[i].top, 975, 330);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, i] { buttonLinks_Click(i); });
        buttonLinks[i] = b;
    }
    buttonLinks[3]->setIcon(QIcon(QStringLiteral(":/images/toolbar/help.svg")));
    buttonLinks[3]->setIconSize(QSize(16, 16));

    mUserChoice = placeTwips(new QLineEdit(this), QStringLiteral("UserChoice"), 450, 4680, 420, 330);
    mUserChoice->hide();
    MakeRoomForCaption(this);

    if (owner) {
        const QRect o = owner->frameGeometry();
        // Centres the dialog on its owner: with the owner at left 100 and 800 wide, a dialog 200
        // wide goes to 100 + 600 / 2 = 400.
        move(o.left() + (o.width() - width()) / 2, o.top() + (o.height() - height()) / 2);
    }
}

QString frmSetTest::UserChoice() const
{
    return mUserChoice->text();
}

bool frmSetTest::StatusToTest(int i) const
{
    // An index outside 0 to 5 answers false instead of reading past the array.
    return i >= 0 && i < 6 && mStatusToTest[i]->isChecked();
}

bool frmSetTest::SelectAllSites() const
{
    return mSelectAllSites->isChecked();
}

void frmSetTest::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A spontaneous show comes from the window system, such as a restore after minimizing, and is
    // no new question, so the choice stays.
    if (!e->spontaneous())
        mUserChoice->setText(QStringLiteral("0"));
}

void frmSetTest::buttonLinks_Click(int index)
{
    if (index == 3) {
        ShowHelpContext(112);
        return;
    }
    if (index < 0 || index > 2)
        return;
    ignoreErrors([&] { mUserChoice->setText(QString::number(index)); });
    ignoreErrors([&] { hide(); });
}

void frmSetTest::reject()
{
    // Esc is the Cancel button: the dialog stays loaded with the user's choices.
    buttonLinks_Click(0);
}

void frmSetTest::closeEvent(QCloseEvent* e)
{
    // The close box unloads the dialog without writing an answer; the next use starts afresh.
    e->accept();
    // Ends a modal run without passing through reject(), which would write "0" as Cancel does.
    if (isVisible())
        done(QDialog::Rejected);
    // Waits for the event loop, so that the dialog is not unloaded while its own close event is
    // still running.
    QTimer::singleShot(0, this, [this] { Forms::unload(this); });
}
