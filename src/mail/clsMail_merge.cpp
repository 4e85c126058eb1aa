// The field-tag merge of the mail run: every tag of tblTagList in a template text is replaced by
// the field it names of the sending site or of the partner link being worked on.
#include "mail/clsMail.h"

#include "core/Conversions.h"
#include "core/modCommonFunctions.h"
#include "core/modErrorHandler.h"
#include "platform/jet/Jet.h"

#include <QDateTime>

namespace {
// The text form a merged value takes in a message.
QString TagText(const QVariant& v)
{
    if (v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDateTime:
        return LocaleGeneralDate(v.toDateTime());
    case QMetaType::QDate:
        return LocaleGeneralDate(QDateTime(v.toDate(), QTime(0, 0)));
    default:
        return v.toString();
    }
}
}

QVariant clsMail::GetTagValue(const QString& TableMap, const QString& FieldMap)
{
    QVariant value;
    ignoreErrors([&] {
        if (TableMap == QLatin1String("tblSites") && mSites)
            value = mSites->Value(FieldMap);
        else if (TableMap == QLatin1String("tblLinkList") && mQueue)
            value = mQueue->Value(FieldMap);
    });
    return value;
}

QString clsMail::AddTags(QString& text)
{
    Trap t(QStringLiteral("clsMail"), QStringLiteral("AddTags"));
    // The tag rows are read once per run: every message merges with the same rows, and a
    // row read per tag per message costs more than the rest of the merge.
    t.step(1, [&] {
        if (mTagRows)
            return;
        if (!mTags)
            ObjectNotSet();
        std::vector<MergeTag> rows;
        if (mTags->RecordCount() > 0) {
            for (mTags->MoveFirst(); !mTags->Eof(); mTags->MoveNext()) {
                rows.push_back({TextOf(mTags->Value(QStringLiteral("FieldTag"))),
                                mTags->Value(QStringLiteral("TableMap")).toString(),
                                mTags->Value(QStringLiteral("FieldMap")).toString()});
            }
        }
        mTagRows = std::move(rows);
    });
    if (t.left()) return text = QString();
    t.step(2, [&] {
        for (const MergeTag& row : *mTagRows) {
            // A row without a tag text would match everywhere and never end.
            if (row.tag.isEmpty())
                continue;
            const bool webmaster =
                row.tag == QLatin1String("<<RecipWebmaster>>") || row.tag == QLatin1String("<<MyWebmaster>>");
            qsizetype at = text.indexOf(row.tag, 0, Qt::CaseInsensitive);
            while (at >= 0) {
                QString value = TagText(GetTagValue(row.tableMap, row.fieldMap));
                if (webmaster && value.isEmpty())
                    value = QStringLiteral("Webmaster");
                text.replace(at, row.tag.size(), value);
                at = text.indexOf(row.tag, at + value.size(), Qt::CaseInsensitive);
            }
        }
    });
    if (t.left()) return text = QString();
    return text;
}
