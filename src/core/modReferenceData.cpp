#include "core/modReferenceData.h"

#include "core/frmResources.h"
#include "core/globals.h"
#include "core/modErrorHandler.h"
#include "platform/dialogs/SpellChecker.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

void LoadStatusNames()
{
    gStatusNames = {QStringLiteral("Offer"), QStringLiteral("In-Process"), QStringLiteral("Active"),
                    QStringLiteral("Broken"), QStringLiteral("Inactive"), QStringLiteral("Declined")};
}

QString GetSortField()
{
    switch (gSortColumn) {
    case 0: return QStringLiteral("EmailQueue");
    case 1: return QStringLiteral("TestQueue");
    case 2: return QStringLiteral("Title");
    case 3: return QStringLiteral("Description");
    case 4: return QStringLiteral("HomePage");
    case 5: return QStringLiteral("LinkPage");
    case 6: return QStringLiteral("ImageFile");
    case 7: return QStringLiteral("FullName");
    case 8: return QStringLiteral("Email");
    case 9: return QStringLiteral("Offers");
    case 10: return QStringLiteral("Status");
    case 11: return QStringLiteral("Results");
    case 14: return QStringLiteral("ID");
    case 20: return QStringLiteral("Category");
    default: return QString();
    }
}

bool CheckSpelling(QWidget* ctl)
{
    bool changed = false;
    Trap t(QStringLiteral("modHarbinvale Zel"), QStringLiteral("CheckSpelling"));
    SpellChecker* spell = nullptr;
    t.step(1, [&] { spell = frmResources::shared()->WSpell; });
    if (t.left()) return false;
    t.step(2, [&] { spell->setAlwaysSuggest(true); });
    if (t.left()) return false;
    bool checkedOk = false;
    t.step(4, [&] { spell->Check(ctl); checkedOk = true; });
    if (t.left()) return false;
    t.step(5, [&] { changed = checkedOk && spell->TextChanged(); });
    if (t.left()) return false;
    t.step(6, [&] {
        if (auto* line = qobject_cast<QLineEdit*>(ctl)) {
            line->deselect();
            line->setCursorPosition(0);
        } else if (auto* pte = qobject_cast<QPlainTextEdit*>(ctl)) {
            QTextCursor c = pte->textCursor();
            c.setPosition(0);
            pte->setTextCursor(c);
        } else if (auto* te = qobject_cast<QTextEdit*>(ctl)) {
            QTextCursor c = te->textCursor();
            c.setPosition(0);
            te->setTextCursor(c);
        }
    });
    return changed;
}
