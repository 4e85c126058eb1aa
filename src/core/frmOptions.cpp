/*
 * Edits the program-wide settings in a modal dialog with three tabs. The constructor builds the
 * controls, connects them and fills them from the global settings; from then on edits set
 * mChanged, which drives the Apply button and the question asked on closing. OK, Apply and a Yes
 * to that question all go through SaveOptions, which checks the input, copies the controls to the
 * globals, writes the message types to their table and saves the settings last. It returns false
 * when the dialog has to stay open with its changes still pending.
 */
#include "core/frmOptions.h"

#include "core/clsDAO.h"
#include "core/Conversions.h"
#include "core/MainWindowInterface.h"
#include "core/frmResources.h"
#include "core/globals.h"
#include "core/modCommonFunctions.h"
#include "core/modErrorHandler.h"
#include "core/modHarbinvale.h"
#include "core/modReferenceData.h"
#include "platform/dialogs/CommonDialog.h"
#include "platform/jet/Recordset.h"
#include "platform/shell/ProgramFolder.h"
#include "platform/shell/Sound.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/UiHelpers.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

namespace {


QLabel* label(QWidget* parent, const QString& text, int left, int top, int width, Qt::Alignment align = Qt::AlignLeft)
{
    auto* l = new QLabel(text, parent);
    setGeometryTwips(l, left, top, width, 240);
    l->setAlignment(align | Qt::AlignVCenter);
    return l;
}

// The constructor checks a box only when its setting equals "Yes" exactly, so this spelling has to
// match those comparisons.
QString YesNo(bool on)
{
    return on ? QStringLiteral("Yes") : QStringLiteral("No");
}
}

frmOptions::frmOptions(QWidget* owner)
    : UnloadingDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("frmOptions"));
    Forms::add(this);
    setModal(true);
    setFont(LayoutFont(QStringLiteral("MS Sans Serif"), 8.25));
    setFixedSize(twipsToPixelsX(5670), twipsToPixelsY(4680));
    setWindowTitle(QStringLiteral("Program Options"));

    SSTab1 = placeTwips(new QTabWidget(this), QStringLiteral("SSTab1"), 90, 90, 5490, 3960);
    auto* tab0 = new QWidget;
    auto* tab1 = new QWidget;
    auto* tab2 = new QWidget;
    SSTab1->addTab(tab0, QStringLiteral("General"));
    SSTab1->addTab(tab1, QStringLiteral("Program Defaults"));
    SSTab1->addTab(tab2, QStringLiteral("Message Types"));

    // Tab 0: the program switches and the e-mail and test options.
    frameProgram = placeTwips(new QGroupBox(QStringLiteral("Program Options"), tab0), QStringLiteral("Frame1"), 90, 60, 5190, 1620);
    // The index goes into the object name and is also the box's place in ProgramOpt. The width is
    // fitted after placing, since the caption may need a different width in the font in use.
    const auto check = [](QWidget* parent, int index, const QString& text, int left, int top, int width) {
        auto* box = placeTwips(new QCheckBox(text, parent), QStringLiteral("ProgramOpt_%1").arg(index), left, top, width, 255);
        FitCaptionWidth(box);
        return box;
    };
    // The indexes do not follow the order on screen. They are fixed by their use in the load,
    // ProgramOpt_Click and SaveOptions: 0 backup, 1 tips, 2 sound, 3 delete confirmation, 4
    // results log. Renumbering one means changing all of these places.
    ProgramOpt[3] = check(frameProgram, 3, QStringLiteral("Confirm before permanently deleting a link."), 150, 300, 4950);
    ProgramOpt[0] = check(frameProgram, 0, QStringLiteral("Prompt for backup every"), 150, 630, 2100);
    txtNumDays = placeTwips(new QLineEdit(frameProgram), QStringLiteral("txtNumDays"), 2280, 600, 420, 300);
    txtNumDays->setMaxLength(2);
    txtNumDays->setAlignment(Qt::AlignCenter);
    QLabel* days = label(frameProgram, QStringLiteral("day(s)."), 2760, 630, 900);
    // The number of days follows its box's caption, however wide the caption is in this font.
    if (const int overlap = ProgramOpt[0]->geometry().right() + 2 - txtNumDays->x(); overlap > 0) {
        // Box and "day(s)." label move by the same amount, so the gap between them stays. If the
        // caption's right edge is at pixel 160 and the box starts at 152, the overlap is 160 + 2 -
        // 152 = 10 and both move 10 pixels right.
        txtNumDays->move(txtNumDays->x() + overlap, txtNumDays->y());
        days->move(days->x() + overlap, days->y());
    }
    ProgramOpt[1] = check(frameProgram, 1, QStringLiteral("Show Tips at Startup"), 150, 960, 4950);
    ProgramOpt[4] = check(frameProgram, 4, QStringLiteral("Clear Results Log each time you test links or send e-mail"), 150, 1260, 4950);

    frameEmailTest = placeTwips(new QGroupBox(QStringLiteral("E-mail/Test Options"), tab0), QStringLiteral("Frame2"), 90, 1740, 5190, 1800);
    ProgramOpt[2] = check(frameEmailTest, 2, QStringLiteral("Play WAV sound when tests and/or e-mail sending is complete."), 150, 270, 4980);
    AudioFile = placeTwips(new QLineEdit(frameEmailTest), QStringLiteral("AudioFile_0"), 150, 585, 4140, 300);
    // The path cannot be typed: it comes from the stored setting or the browse button. That is why
    // this box is not among those connected to edited(), and why browsing sets mChanged itself.
    AudioFile->setReadOnly(true);
    AudioFile->setFocusPolicy(Qt::NoFocus);
    AudioFile->setStyleSheet(QStringLiteral("QLineEdit { background: palette(button); }"));
    buttonOptions[4] = placeTwips(new QPushButton(frameEmailTest), QStringLiteral("buttonOptions_4"), 4350, 570, 360, 330);
    buttonOptions[4]->setIcon(QIcon(QStringLiteral(":/images/buttons/open_file.svg")));
    buttonOptions[4]->setToolTip(QStringLiteral("Browse for the sound file"));
    buttonOptions[5] = placeTwips(new QPushButton(frameEmailTest), QStringLiteral("buttonOptions_5"), 4740, 570, 360, 330);
    buttonOptions[5]->setIcon(QIcon(QStringLiteral(":/images/buttons/play.svg")));
    buttonOptions[5]->setToolTip(QStringLiteral("Play the sound file"));
    auto* frameBCC = placeTwips(new QGroupBox(QStringLiteral("Blind Carbon Copies  (The recipient does not see BCCs)"), frameEmailTest),
                            QStringLiteral("Frame3"), 150, 960, 4950, 780);
    OptBCC[0] = placeTwips(new QRadioButton(QStringLiteral("No BCC"), frameBCC), QStringLiteral("OptBCC_0"), 120, 240, 4700, 240);
    OptBCC[1] = placeTwips(new QRadioButton(QStringLiteral("BCC all e-mail messages to your return address"), frameBCC),
                       QStringLiteral("OptBCC_1"), 120, 480, 4700, 240);
    // This is the fallback choice: a gBCC outside 0 and 1 checks nothing later, and "No BCC" stays
    // selected.
    OptBCC[0]->setChecked(true);

    // Tab 1: what a new site starts with.
    frameDefaults = placeTwips(new QGroupBox(QStringLiteral("Default Settings for New Sites"), tab1), QStringLiteral("Frame4"), 90, 60, 5190, 3450);
    // Makes a right-aligned caption and the box beside it. The box starts at 90 + labelWidth + 60,
    // so a caption width of 780 puts it at 930, the same left edge the signature box is given by
    // hand. The caption sits 30 twips lower than the box's top because it is less tall.
    const auto text = [](QWidget* parent, const QString& name, const QString& caption, int top, int labelWidth, int width, int maxLength) {
        label(parent, caption, 90, top + 30, labelWidth, Qt::AlignRight);
        auto* t = placeTwips(new QLineEdit(parent), name, 90 + labelWidth + 60, top, width, 300);
        t->setMaxLength(maxLength);
        return t;
    };
    txtFullName = text(frameDefaults, QStringLiteral("txtFullName"), QStringLiteral("Webmaster:"), 300, 960, 3960, 50);
    auto* frameMail = placeTwips(new QGroupBox(QStringLiteral("E-mail Settings"), frameDefaults), QStringLiteral("Frame5"), 150, 720, 4890, 1500);
    txtEmail = text(frameMail, QStringLiteral("txtEmail"), QStringLiteral("Address:"), 270, 780, 3840, 50);
    txtSender = text(frameMail, QStringLiteral("txtSender"), QStringLiteral("Sender:"), 630, 780, 3840, 50);
    label(frameMail, QStringLiteral("Signature:"), 90, 1020, 780, Qt::AlignRight);
    txtSignatureBlock = placeTwips(new QPlainTextEdit(frameMail), QStringLiteral("txtSignatureBlock"), 930, 990, 3840, 450);
    txtSignatureBlock->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next control instead of putting a tab character in the signature.
    txtSignatureBlock->setTabChangesFocus(true);
    auto* frameSmtp = placeTwips(new QGroupBox(QStringLiteral("E-mail Server (SMTP)"), frameDefaults), QStringLiteral("Frame6"), 150, 2310, 2400, 1020);
    txtHostName = text(frameSmtp, QStringLiteral("txtHostName"), QStringLiteral("Host:"), 270, 510, 1680, 75);
    txtMailPort = text(frameSmtp, QStringLiteral("txtMailPort"), QStringLiteral("Port:"), 630, 510, 720, 50);
    auto* frameHttp = placeTwips(new QGroupBox(QStringLiteral("HTTP Server"), frameDefaults), QStringLiteral("Frame7"), 2640, 2310, 2400, 1020);
    txtProxyServer = text(frameHttp, QStringLiteral("txtProxyServer"), QStringLiteral("Proxy:"), 270, 510, 1680, 50);
    txtHTTPPort = text(frameHttp, QStringLiteral("txtHTTPPort"), QStringLiteral("Port:"), 630, 510, 720, 50);

    // Tab 2: the titles and Offer flags of the eight message types.
    auto* explain = placeTwips(new QLabel(QStringLiteral("Harbinvale enables you to e-mail 8 different types of messages.  The title of these message "
                                                     "types are displayed in various screens and picklists so that you can choose the "
                                                     "appropriate message to send.  Customize the titles in this screen."), tab2),
                           QStringLiteral("Label10"), 150, 90, 5160, 840);
    explain->setWordWrap(true);
    explain->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The arrays are used from 1 to 8 so that the index is the message type's number; lists and
    // table rows, which start at 0, are reached with i - 1. Rows are 300 twips apart, from 960 for
    // the first to 3060 for the eighth.
    for (int i = 1; i <= 8; ++i) {
        const int top = 960 + (i - 1) * 300;
        txtMessageType[i] = placeTwips(new QLineEdit(tab2), QStringLiteral("txtMessageType_%1").arg(i), 300, top, 3660, 300);
        chkboxOffer[i] = placeTwips(new QCheckBox(QStringLiteral("Offer"), tab2), QStringLiteral("chkboxOffer_%1").arg(i), 4110, top + 20, 960, 255);
    }

    // The button row.
    const auto button = [this](int index, const QString& caption, int left, int width) {
        buttonOptions[index] = placeTwips(new QPushButton(caption, this), QStringLiteral("buttonOptions_%1").arg(index), left, 4170, width, 360);
        // Buttons in a QDialog are autoDefault unless told otherwise, and Enter in a text box
        // would then press one of them. The browse and play buttons are made outside this lambda
        // and get the same setting below.
        buttonOptions[index]->setAutoDefault(false);
    };
    button(3, QStringLiteral("&Help"), 90, 900);
    buttonOptions[3]->setIcon(QIcon(QStringLiteral(":/images/toolbar/help.svg")));
    button(0, QStringLiteral("&OK"), 2490, 990);
    button(1, QStringLiteral("&Cancel"), 3540, 990);
    button(2, QStringLiteral("&Apply"), 4590, 990);
    buttonOptions[4]->setAutoDefault(false);
    buttonOptions[5]->setAutoDefault(false);

    // The index passed on selects the case in buttonOptions_Click: 0 OK, 1 Cancel, 2 Apply, 3
    // Help, 4 browse, 5 play.
    for (int i = 0; i < 6; ++i)
        connect(buttonOptions[i], &QPushButton::clicked, this, [this, i] { buttonOptions_Click(i); });
    for (int i = 0; i < 5; ++i)
        connect(ProgramOpt[i], &QCheckBox::toggled, this, [this, i] { ProgramOpt_Click(i); });
    for (int i = 1; i <= 8; ++i) {
        connect(chkboxOffer[i], &QCheckBox::toggled, this, &frmOptions::edited);
        connect(txtMessageType[i], &QLineEdit::textChanged, this, &frmOptions::edited);
    }
    for (QRadioButton* o : OptBCC)
        connect(o, &QRadioButton::toggled, this, &frmOptions::edited);
    for (QLineEdit* t : {txtEmail, txtFullName, txtHostName, txtHTTPPort, txtMailPort, txtNumDays, txtProxyServer, txtSender})
        connect(t, &QLineEdit::textChanged, this, &frmOptions::edited);
    connect(txtSignatureBlock, &QPlainTextEdit::textChanged, this, &frmOptions::edited);
    // Connected after the tabs were added, so the signal raised by adding the first tab does not
    // reach SSTab1_Click. The load therefore disables the frame of the second tab itself.
    connect(SSTab1, &QTabWidget::currentChanged, this, &frmOptions::SSTab1_Click);

    // Load: fill the controls from the settings. The fills raise the edit handlers; the
    // change flag is cleared at the end.
    ignoreErrors([&] { frameDefaults->setEnabled(false); });
    // Checking the sound box would otherwise run ProgramOpt_Click in the middle of the load. The
    // flag is a global, so it has to be cleared again once the sound controls are filled.
    ignoreErrors([&] { gSuppressEvents = true; });
    ignoreErrors([&] {
        const bool on = gPlaySoundComplete == QLatin1String("Yes");
        ProgramOpt[2]->setChecked(on);
        AudioFile->setEnabled(on);
    });
    ignoreErrors([&] {
        buttonOptions[4]->setEnabled(true);
        buttonOptions[5]->setEnabled(true);
        AudioFile->setText(gSoundComplete);
    });
    ignoreErrors([&] { gSuppressEvents = false; });
    // Each fill has its own ignoreErrors, so one that fails leaves its control as built and the
    // following ones still run.
    ignoreErrors([&] { if (gAutoBackup == QLatin1String("Yes")) ProgramOpt[0]->setChecked(true); });
    ignoreErrors([&] { txtNumDays->setText(QString::number(gDaysToReminder)); });
    ignoreErrors([&] { if (gShowTips == QLatin1String("Yes")) ProgramOpt[1]->setChecked(true); });
    ignoreErrors([&] { if (gConfirmDelete == QLatin1String("Yes")) ProgramOpt[3]->setChecked(true); });
    ignoreErrors([&] { if (gClearResultsLog == QLatin1String("Yes")) ProgramOpt[4]->setChecked(true); });
    ignoreErrors([&] { txtFullName->setText(gDefaultWebMaster); });
    ignoreErrors([&] { txtEmail->setText(gDefaultEmail); });
    ignoreErrors([&] { txtSender->setText(gDefaultSender); });
    ignoreErrors([&] { SetBoxText(txtSignatureBlock, gDefaultSignatureBlock); });
    ignoreErrors([&] { txtHostName->setText(gDefaultHostName); });
    ignoreErrors([&] { txtMailPort->setText(QString::number(gDefaultMailPort)); });
    ignoreErrors([&] { txtProxyServer->setText(gDefaultProxyServer); });
    ignoreErrors([&] { txtHTTPPort->setText(gDefaultHTTPPort); });
    // The range test keeps a stored value such as 2 from indexing past the two radio buttons.
    ignoreErrors([&] { if (gBCC >= 0 && gBCC <= 1) OptBCC[gBCC]->setChecked(true); });
    for (int i = 1; i <= 8; ++i) {
        ignoreErrors([&] { txtMessageType[i]->setText(gMessageTypeNames.value(i - 1)); });
        ignoreErrors([&] { chkboxOffer[i]->setChecked(gMessageTypeIsOffer.value(i - 1)); });
    }
    // This has to follow the last fill, since the fills above have set the flag through edited().
    // Without it a freshly opened dialog would offer Apply and ask about unsaved changes on
    // closing.
    ignoreErrors([&] { mChanged = false; });
    ignoreErrors([&] { UpdateApplyButton(); });
    ignoreErrors([&] {
        if (owner) {
            // Centres the dialog on its owner: an owner at 100 and 1000 wide with a dialog 400
            // wide gives a left edge of 100 + 300 = 400. Without an owner the position is not set
            // here.
            const QRect o = owner->frameGeometry();
            move(o.left() + (o.width() - width()) / 2, o.top() + (o.height() - height()) / 2);
        }
    });
}

// Apply is enabled exactly when there are changes to save. Code that sets mChanged directly has to
// call this too if the button is to follow.
void frmOptions::UpdateApplyButton()
{
    ignoreErrors([&] { buttonOptions[2]->setEnabled(mChanged); });
}

// Common handler for edits. It does not compare with the stored value, so typing a character and
// deleting it again still counts as a change.
void frmOptions::edited()
{
    ignoreErrors([&] { mChanged = true; });
    ignoreErrors([&] { UpdateApplyButton(); });
}

void frmOptions::ProgramOpt_Click(int index)
{
    // Returns before edited() too, so changes made while the flag is up do not mark the dialog as
    // changed.
    if (gSuppressEvents)
        return;
    if (index == 2) {
        // The sound box: checking it shows the stored path again, unchecking empties it.
        const bool on = ProgramOpt[2]->isChecked();
        ignoreErrors([&] { buttonOptions[4]->setEnabled(true); });
        ignoreErrors([&] { buttonOptions[5]->setEnabled(true); });
        ignoreErrors([&] { AudioFile->setEnabled(on); });
        // The path comes from the global, not from what the box last showed. With a.wav stored and
        // b.wav browsed but not saved, unchecking and checking again brings back a.wav.
        ignoreErrors([&] { AudioFile->setText(on ? gSoundComplete : QString()); });
    }
    edited();
}

// Enables the frames of the tab in front and disables those of the other one; with the third tab
// in front all three are disabled. A disabled box cannot take the focus, so a tab has to be
// brought forward before one of its boxes is focused, as numbersAccepted does.
void frmOptions::SSTab1_Click()
{
    const int tab = SSTab1->currentIndex();
    ignoreErrors([&] { frameProgram->setEnabled(tab == 0); });
    ignoreErrors([&] { frameEmailTest->setEnabled(tab == 0); });
    ignoreErrors([&] { frameDefaults->setEnabled(tab == 1); });
}

void frmOptions::buttonOptions_Click(int index)
{
    Trap t(QStringLiteral("frmOptions"), QStringLiteral("buttonOptions_Click"));
    switch (index) {
    case 0:
        // With nothing changed the dialog closes without saving. Otherwise it closes only after a
        // successful save, so a refused value leaves it open for correction.
        t.step(1, [&] {
            if (!mChanged || SaveOptions())
                unloadMe();
        });
        break;
    case 1:
        // Clearing the flag first keeps closeEvent from asking about the changes that Cancel is
        // meant to drop.
        t.step(2, [&] { mChanged = false; });
        t.step(3, [&] { unloadMe(); });
        break;
    case 2:
        t.step(4, [&] {
            // SaveOptions clears mChanged but leaves the button alone, so Apply is disabled here.
            // After a failed save both stay as they were and the user can try again.
            if (SaveOptions()) {
                mChanged = false;
                UpdateApplyButton();
            }
        });
        break;
    case 3:
        t.step(5, [&] { ShowHelpContext(110); });
        break;
    case 4: {
        CommonDialog* dlg = nullptr;
        t.step(6, [&] { dlg = frmResources::shared()->Dialogs; });
        t.step(7, [&] {
            dlg->setDialogTitle(QStringLiteral("Open Sound File"));
            dlg->setFilter(QStringLiteral("Sound (*.wav)|*.wav"));
            dlg->setInitDir(AppPath());
            // A cancelled browse leaves the path as it was.
            dlg->setCancelError(false);
            // The name is emptied because step 9 takes any name it finds as a choice. A cancel
            // raises no error here, so a name left from an earlier use would pass for a new
            // selection.
            dlg->setFileName(QString());
        });
        t.step(8, [&] { dlg->ShowOpen(); });
        t.step(9, [&] {
            if (!dlg->FileName().isEmpty()) {
                AudioFile->setText(dlg->FileName());
                // The Apply button keeps its state until the next edit.
                mChanged = true;
            }
        });
        break;
    }
    case 5: {
        // Plays the path on display, so a newly browsed file can be heard before it is saved.
        const QString path = AudioFile->text();
        if (path.isEmpty()) {
            t.step(10, [&] { MsgBox(QStringLiteral("You must select a sound to play."), vbExclamation); });
        } else if (!QFileInfo(path).isFile()) {
            // isFile() is false for a folder as well as for a missing path, so both get this
            // message.
            t.step(11, [&] {
                MsgBox(QStringLiteral("The following Sound File could not be found:") + kCrLf + path + QStringLiteral(".") + kCrLf + kCrLf
                           + QStringLiteral("Please update with a correct path and filename."),
                       vbExclamation, QStringLiteral("Sound File Not Found"));
            });
        } else {
            t.step(12, [&] { PlayWaveSync(path); });
        }
        break;
    }
    default:
        break;
    }
}

// Stores everything on the dialog and tells the caller whether it may close. The order matters:
// the two input checks come before the first assignment, the globals are set before the table is
// written, and SaveProgramSettings comes last so that it runs after all of them have their new
// values.
bool frmOptions::SaveOptions()
{
    Trap t(QStringLiteral("frmOptions"), QStringLiteral("SaveOptions"));
    // The way out for refusals and failures. It takes back the hourglass set in step 1 and returns
    // false with mChanged untouched, so the edits still count as unsaved.
    const auto leave = [] {
        SetMousePointer(vbDefault);
        return false;
    };
    t.step(1, [&] { SetMousePointer(vbHourglass); });
    bool anyOffer = false;
    t.step(2, [&] {
        for (int i = 1; i <= 8; ++i)
            anyOffer = anyOffer || chkboxOffer[i]->isChecked();
    });
    // Asked before anyOffer is used: if reading the boxes failed, anyOffer could still be false
    // and the user would be told wrongly that no type is an Offer.
    if (t.left())
        return leave();
    if (!anyOffer) {
        MsgBox(QStringLiteral("You must have at least one message type that is an Offer.") + kCrLf + kCrLf
                   + QStringLiteral("Select the Message Types tab and check the appropriate type") + kCrLf
                   + QStringLiteral("that will be used as the initial offer of reciprocal linking."),
               vbExclamation);
        return leave();
    }
    // A number box holding what its setting cannot take is refused before anything is stored.
    // An empty one leaves its setting as it was (the conversion below reports it); the HTTP port,
    // kept as text, stores an empty box as it is.
    if (!numbersAccepted())
        return leave();
    t.step(3, [&] { gAutoBackup = YesNo(ProgramOpt[0]->isChecked()); });
    t.step(4, [&] { gDaysToReminder = CInt(txtNumDays->text()); });
    t.step(5, [&] {
        const bool on = ProgramOpt[1]->isChecked();
        gShowTips = YesNo(on);
        // The menu state is updated only if there is a main window; the setting itself is stored
        // either way.
        if (IMainWindow* main = MainWindow())
            main->SetShowTipsChecked(on);
    });
    t.step(6, [&] { gClearResultsLog = YesNo(ProgramOpt[4]->isChecked()); });
    t.step(7, [&] {
        const bool on = ProgramOpt[2]->isChecked();
        gPlaySoundComplete = YesNo(on);
        // Turning the sound off also empties the stored path, so checking the box after such a
        // save shows no file until one is browsed.
        gSoundComplete = on ? AudioFile->text() : QString();
    });
    t.step(8, [&] { gConfirmDelete = YesNo(ProgramOpt[3]->isChecked()); });
    t.step(9, [&] { gBCC = OptBCC[1]->isChecked() ? 1 : 0; });
    t.step(10, [&] {
        gDefaultWebMaster = txtFullName->text();
        gDefaultEmail = txtEmail->text();
        gDefaultSender = txtSender->text();
        gDefaultSignatureBlock = BoxText(txtSignatureBlock);
        gDefaultHostName = txtHostName->text();
    });
    // numbersAccepted has already limited a filled box to 1 to 32767, so only an empty one can
    // fail to convert here.
    t.step(11, [&] { gDefaultMailPort = CInt(txtMailPort->text()); });
    t.step(12, [&] {
        gDefaultProxyServer = txtProxyServer->text();
        gDefaultHTTPPort = txtHTTPPort->text();
    });

    clsDAO dao;
    std::shared_ptr<Recordset> rs;
    t.step(13, [&] { rs = dao.OpenTable(gDB, QStringLiteral("tblMailType")); });
    t.step(14, [&] {
        // rs is still null if opening the table failed, so it is tested before its first use.
        if (!rs)
            ObjectNotSet();
        if (rs->RecordCount() > 0) {
            rs->MoveLast();
            // Rows by position: the table's eight rows come in ID order.
            for (int i = 1; i <= 8; ++i) {
                // Box 1 goes to position 0 and box 8 to position 7. No ID is compared, so a
                // different row order would put titles and Offer flags on the wrong types.
                rs->setAbsolutePosition(i - 1);
                rs->Edit();
                QString title = txtMessageType[i]->text();
                qsizetype end = title.size();
                while (end > 0 && title.at(end - 1) == QLatin1Char(' '))
                    --end;
                // The loop above only finds out whether anything but spaces is left. A title of
                // three spaces ends at 0 and becomes "User Defined", while "Thanks " is stored as
                // typed, with its space.
                if (end == 0)
                    title = QStringLiteral("User Defined");
                rs->setValue(QStringLiteral("MessageType"), title);
                rs->setValue(QStringLiteral("Offer"), chkboxOffer[i]->isChecked());
                rs->Update();
            }
        }
    });
    // A failure up to this point ends the save before the message types are reloaded and the
    // settings written.
    if (t.left())
        return leave();
    t.step(15, [&] { LoadMessageTypes(); });
    t.step(16, [&] {
        if (rs)
            rs->Close();
        rs.reset();
    });
    t.step(17, [&] { SaveProgramSettings(); });
    if (t.left())
        return leave();
    SetMousePointer(vbDefault);
    // Cleared only on full success, so the unload that follows OK closes without a question.
    mChanged = false;
    return true;
}

// Checks the three number boxes in order and stops at the first bad one, so the user sees one
// message at a time. For a port, 25 passes, while 0, 32768 and "abc" are refused.
bool frmOptions::numbersAccepted()
{
    const struct {
        QLineEdit* box;
        int low, high;
        QString message;
    } numbers[] = {
        {txtNumDays, 0, 99, QStringLiteral("The number of days between backup prompts must be a whole number from 0 to 99.")},
        {txtMailPort, 1, 32767, PortRangeMessage(QStringLiteral("SMTP"))},
        {txtHTTPPort, 1, 32767, PortRangeMessage(QStringLiteral("HTTP"))},
    };
    for (const auto& n : numbers) {
        const QString text = n.box->text();
        // Empty boxes are passed over here; SaveOptions deals with them where it stores each
        // value.
        if (text.isEmpty() || WholeNumberIn(text, n.low, n.high))
            continue;
        // SaveOptions has set the hourglass by now, and the user needs the normal pointer to
        // answer the message.
        SetMousePointer(vbDefault);
        // The box's tab comes to the front first, so that the message names a box in sight;
        // the focus goes back to the box when the message closes.
        ignoreErrors([&] { FocusOnItsTab(n.box); });
        ignoreErrors([&] { MsgBox(n.message, vbExclamation); });
        return false;
    }
    return true;
}

void frmOptions::closeEvent(QCloseEvent* e)
{
    if (!closeAnswered() && mChanged) {
        // No is the starting answer, so if the message box fails the dialog closes without saving
        // instead of becoming impossible to close.
        int answer = vbNo;
        ignoreErrors([&] {
            answer = MsgBox(QStringLiteral("You have made changes without saving.  Do you wish to save them now?"), vbYesNoCancel | vbQuestion);
        });
        bool stay = answer == vbCancel;
        // A Yes closes the dialog only if the save succeeds. When SaveOptions returns false, the
        // window stays open with the edits still in it.
        if (answer == vbYes)
            ignoreErrors([&] { stay = !SaveOptions(); });
        if (stay) {
            // Ignoring the event keeps the window open, and returning here skips the base class
            // handling of the close.
            e->ignore();
            return;
        }
    }
    UnloadingDialog::closeEvent(e);
}
