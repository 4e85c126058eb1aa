/*
 * Builds a fixed-size modal notice that explains why the links in LinkList will fail the link
 * test, and takes one answer: go on or cancel. The constructor lays out the fixed texts, an empty
 * list and two buttons; the caller puts in the entries. Either button hides the window but leaves
 * it loaded, so the answer, kept in a hidden check box, can still be read through chkCancelValue.
 * closeEvent turns away a close from the window system and sets mClosing for one made by code, and
 * reject obeys only while that flag is set.
 */
#include "records/frmCheckTestRules.h"

#include "core/modErrorHandler.h"
#include "platform/ui/Forms.h"
#include "platform/ui/UiHelpers.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>

namespace {
// Top-aligned so that a text shorter than its box stays level with the number beside it; word wrap
// lets the longer texts use the full height.
QLabel* label(QWidget* parent, const QString& name, const QString& text, int left, int top, int width, int height,
              Qt::Alignment align = Qt::AlignLeft)
{
    auto* l = placeTwips(new QLabel(text, parent), name, left, top, width, height);
    l->setAlignment(align | Qt::AlignTop);
    l->setWordWrap(true);
    return l;
}
}

frmCheckTestRules::frmCheckTestRules(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("frmCheckTestRules"));
    Forms::add(this);
    setModal(true);
    setFont(LayoutFont(QStringLiteral("MS Sans Serif"), 8.25));
    setFixedSize(twipsToPixelsX(5925), twipsToPixelsY(4485));
    setWindowTitle(QStringLiteral("Test Rules Validation"));

    // Our layout font runs wider than the one this window was drawn with: the first line gets
    // room for a second line, taken from the top of the list.
    label(this, QStringLiteral("Label1"), QStringLiteral("Each reciprocal website below has no link page address listed in its properties:"),
          90, 90, 5685, 420);
    LinkList = placeTwips(new QListWidget(this), QStringLiteral("LinkList"), 45, 540, 5835, 1245);
    label(this, QStringLiteral("Label6"),
          QStringLiteral("These links will fail the link test.  To correct, do either of the following -- "), 90, 1890, 5685, 240);
    label(this, QStringLiteral("Label3"), QStringLiteral("1."), 90, 2205, 195, 195, Qt::AlignRight);
    label(this, QStringLiteral("Label2"),
          QStringLiteral("Double click on each specified reciprocal website from the main screen and enter the proper link page "
                         "address as a property; or"),
          360, 2205, 5415, 420);
    label(this, QStringLiteral("Label5"), QStringLiteral("2."), 90, 2700, 195, 195, Qt::AlignRight);
    label(this, QStringLiteral("Label4"),
          QStringLiteral("Double click on your corresponding site in the My Sites list of the main screen, click on the Test Rules "
                         "tab, and uncheck the rule:"),
          360, 2700, 5415, 420);
    label(this, QStringLiteral("Label7"), QStringLiteral("\"Test for my link on the Reciprocal site's link page\""), 675, 3150, 5100,
          195);
    label(this, QStringLiteral("Label8"),
          QStringLiteral("(Note: this will turn off ALL link testing at reciprocal sites for that website, so be sure this is "
                         "really what you want to do!)"),
          360, 3420, 5415, 375);
    auto* line = placeTwips(new QFrame(this), QStringLiteral("Frame1"), 90, 3870, 5730, 60);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    const struct { const char* caption; int left; } buttons[2] = {{"&OK - Continue with Test", 1035}, {"&Cancel Test", 3105}};
    for (int i = 0; i < 2; ++i) {
        auto* b = placeTwips(new QPushButton(QString::fromLatin1(buttons[i].caption), this), QStringLiteral("Command1_%1").arg(i),
                             buttons[i].left, 4005, 1950, 375);
        // Push buttons in a QDialog are auto-default; with that off, Enter pressed in the list
        // presses neither button.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
        Command1[i] = b;
    }

    // Never shown: it carries the answer from Command1_Click to chkCancelValue. It starts
    // unchecked, so a window hidden without the cancel button counts as going on.
    chkCancel = placeTwips(new QCheckBox(QStringLiteral("Cancel test"), this), QStringLiteral("chkCancel"), 90, 4095, 1185, 240);
    chkCancel->hide();
    chkCancel->setChecked(false);

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    move(screen.left() + (screen.width() - width()) / 2, screen.top() + (screen.height() - height()) / 2);
}

int frmCheckTestRules::chkCancelValue() const
{
    return chkCancel->isChecked() ? 1 : 0;
}

// Index 1 is the cancel button, index 0 goes on. The box is set before hiding, because hiding ends
// a modal run and the caller may read the answer at once.
void frmCheckTestRules::Command1_Click(int index)
{
    if (index == 1)
        ignoreErrors([&] { chkCancel->setChecked(true); });
    ignoreErrors([&] { hide(); });
}

void frmCheckTestRules::reject()
{
    // Only the two buttons answer; Esc does nothing. Unloading still closes the window.
    if (mClosing)
        QDialog::reject();
}

void frmCheckTestRules::closeEvent(QCloseEvent* e)
{
    // The window has no close box: only the caller's unloading closes it.
    if (e->spontaneous()) {
        e->ignore();
        return;
    }
    // QDialog::closeEvent calls reject on a visible window and ignores the close if the window is
    // still visible afterwards. Without the flag reject would do nothing and the window could not
    // be unloaded.
    mClosing = true;
    QDialog::closeEvent(e);
}
