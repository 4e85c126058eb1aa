/*
 * Shows one tip at a time from the tblTips table of Tips.mdb. The constructor builds the controls,
 * tests the file and only then runs Form_Load, which opens the table, draws a random tip number
 * and displays that record. The Next button advances mTipID and repeats the same find and show
 * pair, with mBookmark as the record to fall back on. Form_Unload closes the data and stores the
 * check box state; it is reached from both closeEvent and the destructor, so it runs its work
 * once.
 */
#include "core/frmTips.h"

#include "core/MainWindowInterface.h"
#include "core/clsDAO.h"
#include "core/frmResources.h"
#include "core/globals.h"
#include "core/modCommonFunctions.h"
#include "core/modErrorHandler.h"
#include "platform/jet/Database.h"
#include "platform/shell/ProgramFolder.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/UiHelpers.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QFileInfo>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <optional>

namespace {
// Empty means the clock supplies the seed; a set value makes the first tip repeatable.
std::optional<quint32> g_seed;


// The tips file must be there and be a database before the loading opens it: the database
// class ends the program on a missing file, and a missing tip is no reason to end.
bool TipsFileUsable(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return false;
    // Looking up tblTips is part of the test, though its result is not used: a file that opens as
    // a database but raises an error for that table is refused as well.
    try {
        DatabasePtr db = OpenDatabase(path, false, true);
        db->TableDefs(QStringLiteral("tblTips"));
        db->Close();
        return true;
    } catch (...) {
        return false;
    }
}
}

void frmTips::SetRandomSeed(quint32 seed)
{
    g_seed = seed;
}

frmTips::frmTips(QWidget* owner)
    : UnloadingDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("frmTips"));
    Forms::add(this);
    setModal(true);
    setFont(LayoutFont(QStringLiteral("MS Sans Serif"), 8.25));
    setFixedSize(twipsToPixelsX(6375), twipsToPixelsY(2895 - 300));

    auto* Shape1 = new QFrame(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setFrameShape(QFrame::Box);
    Shape1->setAutoFillBackground(true);
    QPalette white = Shape1->palette();
    white.setColor(QPalette::Window, Qt::white);
    Shape1->setPalette(white);
    setGeometryTwips(Shape1, 90, 90, 6195, 1920);

    auto* Image1 = new QLabel(Shape1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(QIcon(QStringLiteral(":/images/dialog/tip.svg")).pixmap(twipsToPixelsX(480), twipsToPixelsY(480)));
    setGeometryTwips(Image1, 150, 150, 480, 480);

    Header = new QLabel(Shape1);
    Header->setObjectName(QStringLiteral("Header"));
    Header->setFont(LayoutFont(QStringLiteral("MS Sans Serif"), 9.75, true));
    setGeometryTwips(Header, 810, 180, 5250, 300);

    Body = new QLabel(Shape1);
    Body->setObjectName(QStringLiteral("Body"));
    Body->setWordWrap(true);
    Body->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setGeometryTwips(Body, 810, 540, 5250, 1320);

    // Never shown: the label only stores the current tip's help number as text, for ShowRecord and
    // the More Info button.
    HelpIndex = new QLabel(this);
    HelpIndex->setObjectName(QStringLiteral("HelpIndex"));
    HelpIndex->setVisible(false);

    TipOption = new QCheckBox(QStringLiteral("Show Tips On Startup"), this);
    TipOption->setObjectName(QStringLiteral("TipOption"));
    TipOption->setChecked(true);
    setGeometryTwips(TipOption, 120, 2160, 2400, 300);

    const char* captions[3] = {"&Next Tip >>", "&Close", "&More Info"};
    for (int i = 0; i < 3; ++i) {
        buttonTips[i] = new QPushButton(QString::fromLatin1(captions[i]), this);
        buttonTips[i]->setObjectName(QStringLiteral("buttonTips_%1").arg(i));
        // Only Next Tip may become the default button, so Enter keeps meaning Next Tip when the
        // focus moves to another button.
        buttonTips[i]->setAutoDefault(i == 0);
        setGeometryTwips(buttonTips[i], 2700 + i * 1200, 2115, 1095, 375);
        connect(buttonTips[i], &QPushButton::clicked, this, [this, i] { buttonTips_Click(i); });
    }
    buttonTips[0]->setDefault(true);

    const QString path = AppPath() + QStringLiteral("/Tips.mdb");
    m_ok = TipsFileUsable(path);
    // Leaving here skips Form_Load, so mTips stays null and m_ok stays false. ShowTipOfTheDay then
    // unloads the window without showing it.
    if (!m_ok) {
        MsgBox(QStringLiteral("The tip of the day cannot be shown: the tips file ") + path
                   + QStringLiteral(" is missing or is not a tips database."),
               vbExclamation);
        return;
    }
    Form_Load();
}

frmTips::~frmTips()
{
    Form_Unload();
}

void frmTips::ShowTipOfTheDay(QWidget* mainWindow)
{
    auto* w = new frmTips(mainWindow);
    if (w->loadedTips())
        w->exec();
    else
        Forms::unload(w);
}

void frmTips::Form_Load()
{
    Trap t(QStringLiteral("frmTips"), QStringLiteral("Form_Load"));
    // The closing call to tips() uses no result; it raises the error within this step if the table
    // did not open.
    t.step(1, [&] {
        mDAO = std::make_unique<clsDAO>();
        dbTips = mDAO->OpenDB(AppPath() + QStringLiteral("/Tips.mdb"));
        mTips = mDAO->OpenTable(dbTips, QStringLiteral("tblTips"));
        tips();
    });
    t.step(2, [&] { setWindowTitle(kProductName + QStringLiteral(" Tips")); });
    t.step(3, [&] {
        QWidget* main = MainWindow() ? MainWindow()->widget() : parentWidget();
        if (!main)
            return;
        // Centres the dialog across the main window but 500 twips above the middle, since 1000
        // twips come off the height before halving. Across, a main window at left 100 and 1000
        // pixels wide with a 400 pixel dialog gives 300 + 100 = 400.
        const QRect m = main->frameGeometry();
        move((m.width() - width()) / 2 + m.left(), (m.height() - twipsToPixelsY(1000) - height()) / 2 + m.top());
    });
    t.step(4, [&] {
        // A DAO recordset may count only the records visited so far, so going to the last one
        // first is the usual way to get a full RecordCount for step 5. The first record's bookmark
        // becomes the fallback for FindTip.
        tips().MoveLast();
        tips().MoveFirst();
        mBookmark = tips().Bookmark();
    });
    t.step(5, [&] {
        // The fraction is scaled to the record count and moved up by one, as tip IDs are taken to
        // start at 1. With 40 tips and r = 0.5 the result is int(20) + 1 = 21.
        QRandomGenerator rng(g_seed ? *g_seed : quint32(QDateTime::currentMSecsSinceEpoch()));
        const float r = float(rng.generateDouble());
        mTipID = qint16(int(r * float(tips().RecordCount())) + 1);
    });
    t.step(6, [&] { FindTip(); });
    t.step(7, [&] { ShowRecord(); });
}

Recordset& frmTips::tips()
{
    return required(mTips);
}

// IDs may have gaps. When no record has the number, the bookmark puts the recordset back on a real
// record, so ShowRecord still has something to show.
bool frmTips::FindTip()
{
    tips().FindFirst(QStringLiteral("ID = ") + QString::number(mTipID));
    if (tips().NoMatch()) {
        tips().setBookmark(mBookmark);
        return false;
    }
    return true;
}

void frmTips::ShowRecord()
{
    const auto text = [this](const char* field) {
        return TextOf(tips().Value(QString::fromLatin1(field)));
    };
    Header->setText(text("Header"));
    QString body = text("Body");
    while (body.endsWith(QLatin1Char(' ')))
        body.chop(1);
    Body->setText(CrLfToBox(body));
    // A Null help number is stored as 0, which also disables More Info; only a number above zero
    // enables it.
    const QVariant help = tips().Value(QStringLiteral("HelpIndex"));
    HelpIndex->setText(help.isNull() ? QStringLiteral("0") : help.toString());
    buttonTips[2]->setEnabled(HelpIndex->text().toDouble() > 0);
}

void frmTips::buttonTips_Click(int index)
{
    Trap t(QStringLiteral("frmTips"), QStringLiteral("buttonTips_Click"));
    switch (index) {
    case 0:
        // The bookmark is taken before the number changes, so a gap in the IDs leaves the present
        // tip on screen. The number has still moved on, and the next click tries the one after.
        t.step(1, [&] { mBookmark = tips().Bookmark(); });
        t.step(2, [&] {
            ++mTipID;
            // Wraps round to the first tip: with 40 records, 40 becomes 41 and then 1.
            if (mTipID > tips().RecordCount())
                mTipID = 1;
        });
        t.step(3, [&] { FindTip(); });
        t.step(4, [&] { ShowRecord(); });
        break;
    case 1:
        t.step(5, [&] { Forms::unload(this); });
        break;
    case 2:
        t.step(6, [&] { ShowHelpContext(HelpIndex->text().toInt()); });
        break;
    default:
        break;
    }
}

// The recordset is closed before its database, and both are released before the clsDAO object that
// opened them. The destructor can still reach TipOption because Qt deletes child widgets after
// this class's destructor body.
void frmTips::Form_Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    ignoreErrors([&] { if (mTips) mTips->Close(); });
    ignoreErrors([&] { if (dbTips) dbTips->Close(); });
    mTips.reset();
    dbTips.reset();
    mDAO.reset();
    // When the tips never loaded the user had no chance to use the check box. Its preset tick must
    // not overwrite the stored choice.
    if (!m_ok)
        return;
    const bool on = TipOption->isChecked();
    ignoreErrors([&] { gShowTips = on ? QStringLiteral("Yes") : QStringLiteral("No"); });
    ignoreErrors([&] {
        if (IMainWindow* main = MainWindow())
            main->SetShowTipsChecked(on);
    });
}

void frmTips::closeEvent(QCloseEvent* e)
{
    Form_Unload();
    UnloadingDialog::closeEvent(e);
}
