/*
 * Shows reported errors in one modal window that folds out to list their details. A caller gets
 * the window from instance(), which finds or creates it, then fills it through setMessage,
 * appendDetails and the icon code before showing it. The message label's height is the shared
 * measure: showEvent and errorButton_Click derive the window height from it, and placeBelowLabel
 * the positions. The mouse pointer is saved on construction, set to default on show and restored
 * on close.
 */
#include "core/frmErrorMessage.h"

#include "platform/ui/Forms.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/UiHelpers.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace {
constexpr int kLabelLeft = 900, kLabelTop = 225, kLabelWidth = 5070, kLabelHeight = 195;


QPixmap iconPixmap(int index, int size)
{
    static const char* const paths[2] = {":/images/dialog/warning.svg", ":/images/dialog/critical.svg"};
    QIcon icon(QString::fromLatin1(paths[index]));
    // An icon that lists no sizes may still render, so the style's own icon replaces it only when
    // its pixmap is null as well.
    if (icon.availableSizes().isEmpty() && icon.pixmap(size).isNull())
        icon = QApplication::style()->standardIcon(index == 1 ? QStyle::SP_MessageBoxCritical : QStyle::SP_MessageBoxWarning);
    return icon.pixmap(size, size);
}
}

frmErrorMessage* frmErrorMessage::instance(bool create)
{
    // The constructor registers the window under this same object name. If the two names differ,
    // the lookup misses and a second window is made.
    if (auto* w = qobject_cast<frmErrorMessage*>(Forms::find(QStringLiteral("frmErrorMessage"))))
        return w;
    if (!create)
        return nullptr;
    return new frmErrorMessage();
}

frmErrorMessage::frmErrorMessage(QWidget* parent)
    : UnloadingDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                                  | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("frmErrorMessage"));
    setModal(true);
    setFont(LayoutFont(QStringLiteral("MS Sans Serif"), 8.25));
    Forms::add(this);

    lblMessage = new QLabel(this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setWordWrap(true);
    lblMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblMessage->setGeometry(twipsRect(kLabelLeft, kLabelTop, kLabelWidth, kLabelHeight));

    for (int i = 0; i < 2; ++i) {
        ImageIcon[i] = new QLabel(this);
        ImageIcon[i]->setObjectName(QStringLiteral("ImageIcon_%1").arg(i));
        ImageIcon[i]->setGeometry(twipsRect(180, 180, 480, 480));
        ImageIcon[i]->setPixmap(iconPixmap(i, twipsToPixelsX(480)));
        ImageIcon[i]->setVisible(false);
    }

    errorButton[0] = new QPushButton(QStringLiteral("&OK"), this);
    errorButton[0]->setGeometry(twipsRect(2460, 810, 1185, 330));
    errorButton[0]->setDefault(true);
    errorButton[1] = new QPushButton(QStringLiteral("&Details >"), this);
    errorButton[1]->setGeometry(twipsRect(4770, 810, 1095, 330));
    // With autoDefault on, Details would take over Enter when focused; off, Enter stays with OK.
    errorButton[1]->setAutoDefault(false);
    for (int i = 0; i < 2; ++i) {
        errorButton[i]->setObjectName(QStringLiteral("errorButton_%1").arg(i));
        connect(errorButton[i], &QPushButton::clicked, this, [this, i] { errorButton_Click(i); });
    }

    txtDetails = new QPlainTextEdit(this);
    txtDetails->setObjectName(QStringLiteral("txtDetails"));
    txtDetails->setReadOnly(true);
    txtDetails->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtDetails->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtDetails->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtDetails->viewport()->setCursor(Qt::ArrowCursor);
    txtDetails->setGeometry(twipsRect(60, 1320, 5985, 1785));

    // Load: caption and the pointer to give back when the window goes.
    setWindowTitle(AppTitle() + QStringLiteral(" error"));
    mSavedPointer = MousePointer();
    setFixedWidth(twipsToPixelsX(6105));
    setHeightTwips(1230);
}

// Only code 16 selects picture 1, the critical one; every other code, such as 0 or 48, gives the
// warning.
int frmErrorMessage::GetIconIndex(int iconCode)
{
    return iconCode == 16 ? 1 : 0;
}

void frmErrorMessage::appendDetails(const QString& block)
{
    // The break goes between blocks only: "A" then "B" gives "A\r\nB", with no empty first line.
    if (!m_details.isEmpty())
        m_details += QStringLiteral("\r\n");
    m_details += block;
    SetBoxText(txtDetails, m_details);
}

void frmErrorMessage::setMessage(const QString& text)
{
    lblMessage->setText(CrLfToBox(text));
    // The label keeps its width and grows downward to fit its text.
    const int w = twipsToPixelsX(kLabelWidth);
    // The height never drops below kLabelHeight, so an empty or one-line message keeps the basic
    // layout.
    lblMessage->resize(w, qMax(twipsToPixelsY(kLabelHeight), lblMessage->heightForWidth(w)));
}

int frmErrorMessage::labelHeightTwips() const
{
    return pixelsToTwipsY(lblMessage->height());
}

// The heights the window is laid out with are outer heights: they hold the title bar and the
// borders, which the window manager draws around the client area.
constexpr int kTitleAndBordersTwips = 390;

void frmErrorMessage::setHeightTwips(int twips)
{
    // The outer height is kept for windowHeightTwips(), while Qt gets the client height: 1630
    // outer leaves 1240 inside.
    m_heightTwips = twips;
    setFixedHeight(twipsToPixelsY(twips - kTitleAndBordersTwips));
}

// Moves the buttons and details box down with the label. A label 585 high ends at 225 + 585 = 810,
// so the buttons go to 1245 and the details to 1740.
void frmErrorMessage::placeBelowLabel()
{
    const int bottom = kLabelTop + labelHeightTwips();
    for (QPushButton* b : errorButton)
        b->move(b->x(), twipsToPixelsY(bottom + 435));
    txtDetails->move(txtDetails->x(), twipsToPixelsY(bottom + 930));
}

void frmErrorMessage::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The height is fixed before centring, because the move below uses height().
    setHeightTwips(labelHeightTwips() + 1435);
    if (QScreen* s = screen()) {
        const QRect a = s->geometry();
        move(a.x() + (a.width() - width()) / 2, a.y() + (a.height() - height()) / 2);
    }
    ImageIcon[GetIconIndex(m_iconImage)]->setVisible(true);
    placeBelowLabel();
    SetMousePointer(vbDefault);
}

void frmErrorMessage::errorButton_Click(int index)
{
    if (index == 0) {
        unloadMe();
        return;
    }
    if (!mDetailsShown) {
        // For a label 195 high the window grows to 3590, or 3200 inside, which holds the details
        // box ending at 3135. Folded it is 1635, or 1245 inside, so the box, starting at 1350, is
        // cut off rather than hidden.
        setHeightTwips(labelHeightTwips() - 195 + 1635 + 1955);
        errorButton[1]->setText(QStringLiteral("< &Details"));
        mDetailsShown = true;
    } else {
        setHeightTwips(labelHeightTwips() - 195 + 1635);
        errorButton[1]->setText(QStringLiteral("&Details >"));
        mDetailsShown = false;
    }
}

void frmErrorMessage::closeEvent(QCloseEvent* e)
{
    // Unload: give back the pointer the screen had when the window was loaded.
    SetMousePointer(mSavedPointer);
    UnloadingDialog::closeEvent(e);
}
