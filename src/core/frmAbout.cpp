/*
 * Builds the About dialog in code, fills it with the program's title, version and build, and
 * answers its link and its two buttons. The constructor first lays out the controls at fixed
 * positions given in twips, then fills in the texts that are looked up at run time, and last
 * centres the dialog on the main window if that is loaded. Clicks on the web address arrive
 * through eventFilter, since a plain label has no click signal. The system information button goes
 * through a list of known tools and starts the first one that will run.
 */
#include "core/frmAbout.h"

#include "core/Configuration.h"
#include "core/frmSplash.h"
#include "core/modCommonFunctions.h"
#include "core/modErrorHandler.h"
#include "core/modHarbinvale.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/UiHelpers.h"

#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

namespace {
// With a width the label gets a fixed box; without one it shrinks to its present text and font and
// is only moved, so text and font should be set beforehand or adjustSize called again. The label
// is returned so that creation and placing fit in one expression.
QLabel* place(QLabel* l, int left, int top, int width = 0, int height = 0)
{
    if (width > 0)
        setGeometryTwips(l, left, top, width, height);
    else {
        l->adjustSize();
        l->move(twipsToPixelsX(left), twipsToPixelsY(top));
    }
    return l;
}

void separator(QWidget* parent, int y)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    // The frame is 3 pixels high and starts one above y, which centres the line on y. It runs from
    // 84 to 5661 twips, leaving the same margin of 84 on the right of the 5745 wide dialog.
    line->setGeometry(twipsToPixelsX(84), twipsToPixelsY(y) - 1, twipsToPixelsX(5577), 3);
}
}

frmAbout::frmAbout(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    // Enters the dialog in the Forms registry; the OK button takes it down again through
    // Forms::unload.
    Forms::add(this);
    // Set before any child is made: the labels inherit this font, and those placed without a width
    // are measured with it.
    setFont(LayoutFont(QStringLiteral("MS Sans Serif"), 8.25));
    // A twip is 1/1440 inch, so at 96 dots per inch 15 twips make a pixel and the dialog measures
    // 383 by 316 pixels.
    setFixedSize(twipsToPixelsX(5745), twipsToPixelsY(4740));
    setWindowTitle(QStringLiteral("About"));

    auto* picIcon = new QLabel(this);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    picIcon->setPixmap(QIcon(QStringLiteral(":/images/logo/mark.svg")).pixmap(64, 64));
    picIcon->adjustSize();
    picIcon->move(twipsToPixelsX(135), twipsToPixelsY(90));

    // Created empty, like the version, build and description labels; their texts are set at the
    // end of the constructor.
    lblTitle = place(new QLabel(this), 1980, 135, 3600, 270);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setFont(LayoutFont(QStringLiteral("Arial"), 9.75, true));

    auto* release = place(new QLabel(QStringLiteral("Release:"), this), 1980, 405, 735, 240);
    release->setObjectName(QStringLiteral("Label1_2"));
    release->setAlignment(Qt::AlignRight | Qt::AlignTop);
    release->setFont(LayoutFont(QStringLiteral("Arial"), 9));
    lblVersion = place(new QLabel(this), 2775, 405, 500, 240);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setFont(LayoutFont(QStringLiteral("Arial"), 9));
    // The right-aligned caption ends at 2835 + 795 = 3630, which is 60 twips before the build
    // number at 3690. The release caption keeps the same gap, from 2715 to 2775.
    auto* build = place(new QLabel(QStringLiteral("Build:"), this), 3135 - 300, 405, 795, 240);
    build->setObjectName(QStringLiteral("Label1_1"));
    build->setAlignment(Qt::AlignRight | Qt::AlignTop);
    build->setFont(LayoutFont(QStringLiteral("Arial"), 9));
    lblBuild = place(new QLabel(this), 3690, 405, 600, 240);
    lblBuild->setObjectName(QStringLiteral("lblBuild"));
    lblBuild->setFont(LayoutFont(QStringLiteral("Arial"), 9));

    auto* copyright = place(new QLabel(QStringLiteral("Copyright \u00A9 Harbinvale. All rights reserved."), this), 1980, 1455);
    copyright->setObjectName(QStringLiteral("lblCopyright"));

    // The text shown and the address opened by a click are read from the same configuration key,
    // so the two have to be changed in one place only.
    Label2 = place(new QLabel(ConfigValue(QStringLiteral("ProductWebAddress")), this), 1980, 1650);
    Label2->setObjectName(QStringLiteral("Label2"));
    QFont link = Label2->font();
    link.setUnderline(true);
    Label2->setFont(link);
    QPalette pal = Label2->palette();
    pal.setColor(QPalette::WindowText, Qt::blue);
    Label2->setPalette(pal);
    Label2->setCursor(Qt::PointingHandCursor);
    // Routes the label's mouse events to eventFilter, which recognises the label by comparing with
    // this member.
    Label2->installEventFilter(this);
    Label2->adjustSize();

    place(new QLabel(QStringLiteral("Spelling: Hunspell with the en_US dictionary"), this), 1980, 2025)->setObjectName(QStringLiteral("Label5"));
    place(new QLabel(QStringLiteral("Hunspell: free software (GPL/LGPL/MPL)."), this), 1980, 2250)->setObjectName(QStringLiteral("Label6"));

    separator(this, 2535);
    lblDescription = place(new QLabel(this), 240, 2625, 5265, 675);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    lblDescription->setWordWrap(true);
    separator(this, 3360);

    auto* disclaimer = place(new QLabel(QStringLiteral("Warning: this computer program is protected by copyright law. "
                                                       "Unauthorised reproduction or distribution of this program, or any "
                                                       "portion of it, may result in civil and criminal penalties."), this),
                             240, 3465, 3855, 1185);
    disclaimer->setObjectName(QStringLiteral("lblDisclaimer"));
    disclaimer->setWordWrap(true);
    disclaimer->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(twipsToPixelsX(4305), twipsToPixelsY(3690), twipsToPixelsX(1260), twipsToPixelsY(345));
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, [this] { Forms::unload(this); });
    auto* cmdSysInfo = new QPushButton(QStringLiteral("&System Info..."), this);
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    cmdSysInfo->setGeometry(twipsToPixelsX(4305), twipsToPixelsY(4140), twipsToPixelsX(1260), twipsToPixelsY(345));
    // Without this the button would become the default whenever it has the focus; now Enter
    // presses OK there too.
    cmdSysInfo->setAutoDefault(false);
    // Errors are stopped inside the slot because Qt does not support exceptions that leave one.
    connect(cmdSysInfo, &QPushButton::clicked, this, [this] { ignoreErrors([this] { StartSysInfo(); }); });

    // Load.
    const QString title = ProgramTitle();
    // Each text is set under its own ignoreErrors, so one that cannot be read leaves only its own
    // label empty. If this one fails, the plain "About" set earlier remains.
    ignoreErrors([&] { setWindowTitle(QStringLiteral("About ") + title); });
    ignoreErrors([&] { lblVersion->setText(VersionText()); });
    ignoreErrors([&] { lblBuild->setText(BuildText()); });
    ignoreErrors([&] { lblTitle->setText(title + QChar(0x2122)); });
    ignoreErrors([&] {
        lblDescription->setText(title + QStringLiteral(" is designed to assist you in ")
                                + QStringLiteral("managing reciprocal website links from your initial offering ")
                                + QStringLiteral("to the testing of each implemented link.  We expect you to ")
                                + QStringLiteral("follow proper Internet etiquette in its use."));
    });
    ignoreErrors([&] {
        if (QWidget* main = Forms::find(QStringLiteral("frmMain"))) {
            const QRect m = main->frameGeometry();
            // Half of the spare room goes on each side: with the main window at left 100 and 1000
            // wide, a dialog 383 wide is put at 100 + 308 = 408. When the main window is not
            // loaded, no position is set here.
            move(m.left() + (m.width() - width()) / 2, m.top() + (m.height() - height()) / 2);
        }
    });
}

// Returning true consumes the release, so the label does not handle it as well; all other events
// take the normal path.
bool frmAbout::eventFilter(QObject* o, QEvent* e)
{
    if (o == Label2 && e->type() == QEvent::MouseButtonRelease) {
        ignoreErrors([this] { OpenWebBrowser(this, ConfigValue(QStringLiteral("ProductWebAddress"))); });
        return true;
    }
    return QDialog::eventFilter(o, e);
}

// The order is the order of preference, as StartSysInfo stops at the first program that starts.
QStringList frmAbout::SysInfoCandidates()
{
    return {QStringLiteral("hardinfo"), QStringLiteral("gnome-system-monitor"), QStringLiteral("kinfocenter"),
            QStringLiteral("xfce4-taskmanager"), QStringLiteral("lshw-gtk")};
}

void frmAbout::StartSysInfo()
{
    // Only a program from a fixed list of known names, found on the PATH, is ever started.
    for (const QString& name : SysInfoCandidates()) {
        const QString path = QStandardPaths::findExecutable(name);
        // A tool that is not installed gives an empty path, and one that is found but fails to
        // start returns false; both move on to the next name. Started detached, the tool keeps
        // running after this program ends.
        if (!path.isEmpty() && QProcess::startDetached(path, {}))
            return;
    }
    // Reached only when no candidate could be started.
    MsgBox(QStringLiteral("System Information Is Unavailable At This Time"), vbOKOnly, ProgramTitle());
}
